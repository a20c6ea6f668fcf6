/*
 * Acts as a second X program in the tests, over its own xcb connection. It can put up a focused
 * window, count the keys that reach it, and read atoms, properties and the focus from the server.
 * Key counts change only in pump, so a test calls that before it asks for them. makeFocusedWindow
 * reads and drops events while it waits for the mapping.
 */
#include "tests/x11/support/x11_client.h"

#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <stdexcept>

namespace tessel::testing {
namespace {
// xcb returns replies and events in malloc'ed memory that the caller must free.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
}

X11Client::X11Client() {
  c_ = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for.
  if (xcb_connection_has_error(c_)) throw std::runtime_error("no display");
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

X11Client::~X11Client() {
  xcb_disconnect(c_);
}

xcb_window_t X11Client::makeFocusedWindow(int x, int y, int width, int height) {
  const xcb_window_t w = xcb_generate_id(c_);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  // The values must follow the order of the mask bits, lowest first: the back pixel, then the
  // event mask.
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS |
                                                      XCB_EVENT_MASK_KEY_RELEASE |
                                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c_, w);
  xcb_flush(c_);
  // Wait until it is mapped; only a viewable window can take the focus.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (bool mapped = false; !mapped;) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the window was never mapped");
    xcb_generic_event_t* raw = xcb_poll_for_event(c_);
    if (!raw) {
      // A null event means either that none is waiting or that the connection broke; without this
      // check a lost server would look like a slow one.
      if (xcb_connection_has_error(c_)) throw std::runtime_error("connection lost");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    Reply<xcb_generic_event_t> e(raw, &std::free);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
  }
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  // The reply shows that the server has handled the focus request, so the caller can send keys at
  // once.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
  return w;
}

void X11Client::pump() {
  // Events the server sent before this reply are in xcb's queue once it arrives, so the loop below
  // sees them all without blocking.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
  while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
    Reply<xcb_generic_event_t> e(raw, &std::free);
    const auto type = e->response_type & 0x7f;
    // detail is the key code, a single byte, so it fits the 256 counters.
    if (type == XCB_KEY_PRESS) ++presses_[reinterpret_cast<xcb_key_press_event_t*>(raw)->detail];
    if (type == XCB_KEY_RELEASE)
      ++releases_[reinterpret_cast<xcb_key_release_event_t*>(raw)->detail];
  }
}

int X11Client::pressesOf(xcb_keycode_t k) const {
  return presses_[k];
}
int X11Client::releasesOf(xcb_keycode_t k) const {
  return releases_[k];
}

xcb_keycode_t X11Client::keycodeOf(const char* name) const {
  xcb_keysym_t sym = 0;
  if (std::strcmp(name, "Escape") == 0) sym = 0xff1b;
  if (std::strcmp(name, "q") == 0) sym = 0x71;
  if (std::strcmp(name, "a") == 0) sym = 0x61;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
  // A keysym can sit on several keys; the first is taken. 0 means that no key has it.
  const xcb_keycode_t k = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  return k;
}

xcb_atom_t X11Client::atom(const char* name) const {
  // The false asks the server to create the atom if it does not exist yet, so 0 comes back only
  // when the request fails.
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, false, std::strlen(name), name), nullptr),
      &std::free);
  return r ? r->atom : 0;
}

std::vector<uint32_t> X11Client::property(xcb_window_t w, const char* name, xcb_atom_t type) const {
  // The limit of 1024 counts 32-bit units, so at most 4096 bytes are read.
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, false, w, atom(name), type, 0, 1024),
                             nullptr),
      &std::free);
  // A property that does not exist has format 0 and gives an empty result, like one of 8 or 16
  // bits.
  if (!r || r->format != 32) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes: 12 bytes make 3 values.
  return std::vector<uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

xcb_window_t X11Client::focus() const {
  Reply<xcb_get_input_focus_reply_t> r(
      xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
  return r ? r->focus : 0;
}

}  // namespace tessel::testing
