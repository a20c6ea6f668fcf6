#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// Small xcb helpers for the X Direct Save source: replies owned by a smart
// pointer, and requests whose errors are collected here instead of reaching
// Qt's handler (a receiver window may vanish before we answer it).
namespace tessel::xds {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);

// True when `window` was made by this client: its id lies in our range.
bool isOwnResource(xcb_connection_t* connection, xcb_window_t window);

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection);

// At most `maxBytes` of a format-8 property; empty when absent.
std::string readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         std::size_t maxBytes);

// Each returns false when the server refused the request.
bool writeProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                   xcb_atom_t type, std::string_view bytes);
bool deleteProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);
bool sendSelectionNotify(xcb_connection_t* connection, xcb_window_t requestor, xcb_atom_t selection,
                         xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time);

}  // namespace tessel::xds
