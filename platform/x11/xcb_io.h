#pragma once

#include <xcb/xcb.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/xcb_util.h"

// Small xcb helpers for the X Direct Save source: replies owned by a smart
// pointer, and requests whose errors are collected here instead of reaching
// Qt's handler (a receiver window may vanish before we answer it).
namespace tessel::xds {

template <class T>
using XcbReply = xcb::Reply<T>;
using xcb::internAtom;

// True when `window` was made by this client: its id lies in our range.
bool isOwnResource(xcb_connection_t* connection, xcb_window_t window);

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection);

// At most `maxBytes` of a format-8 property; empty when absent.
std::string readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         std::size_t maxBytes);

// Each returns false when the server refused the request.
bool writeProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                   xcb_atom_t type, std::string_view bytes);
// A list of atoms, as a selection's TARGETS answer is.
bool writeAtoms(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                const std::vector<xcb_atom_t>& atoms);
bool deleteProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);
bool sendSelectionNotify(xcb_connection_t* connection, xcb_window_t requestor, xcb_atom_t selection,
                         xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time);

}  // namespace tessel::xds
