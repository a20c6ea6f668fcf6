#pragma once

// Another program on the test's display: its own xcb connection with a
// window that can hold the focus and counts the keys it is given.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tessel::testing {

class X11Client {
 public:
  X11Client();
  ~X11Client();

  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }

  // A mapped window at the given place that holds the input focus.
  xcb_window_t makeFocusedWindow(int x, int y, int width, int height);
  // Reads what has arrived so far: key presses and releases per key code.
  void pump();
  int pressesOf(xcb_keycode_t keycode) const;
  int releasesOf(xcb_keycode_t keycode) const;
  xcb_keycode_t keycodeOf(const char* keysymName) const;

  xcb_atom_t atom(const char* name) const;
  std::vector<uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type) const;
  xcb_window_t focus() const;

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::vector<int> presses_ = std::vector<int>(256);
  std::vector<int> releases_ = std::vector<int>(256);
};

}  // namespace tessel::testing
