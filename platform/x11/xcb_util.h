#pragma once

// What every piece of our xcb code needs: replies and events are malloc'd
// and freed through a smart pointer, and atoms are looked up by name.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace tessel::xcb {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The atom of a name, or XCB_ATOM_NONE.
inline xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name,
                             bool onlyIfExists = false) {
  const auto cookie =
      xcb_intern_atom(c, onlyIfExists, static_cast<uint16_t>(name.size()), name.data());
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace tessel::xcb
