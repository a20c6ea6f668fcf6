#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace tessel::testing_x11 {

// The receiving side of an X Direct Save drop, as a GTK file manager plays
// it, on a connection of its own: it writes a destination into the source
// window's property and asks for the XdndDirectSave0 target.
class FakeReceiver {
 public:
  struct Answer {
    std::string type;  // the reply property's type name
    int format = 0;
    std::string value;  // "S", "E" or "F"
    xcb_atom_t notifiedSelection = XCB_ATOM_NONE;
    xcb_atom_t notifiedTarget = XCB_ATOM_NONE;
    xcb_atom_t notifiedProperty = XCB_ATOM_NONE;
  };

  explicit FakeReceiver(const char* display);
  ~FakeReceiver();

  bool connected() const { return connection_ && !xcb_connection_has_error(connection_); }
  xcb_atom_t atom(const char* name);

  // The source window's XdndDirectSave0 property: its type name and bytes.
  std::pair<std::string, std::string> sourceProperty(xcb_window_t source);
  void writeDestination(xcb_window_t source, const std::string& uri);

  // Asks for the selection with the reply to go into `property` on our
  // window (GDK_SELECTION for GTK, XdndSelection for Qt receivers).
  void request(const char* property = "GDK_SELECTION");

  // The answer, while `spin` runs the source's event loop; none on timeout.
  std::optional<Answer> awaitAnswer(int milliseconds);

  void destroyWindow();
  xcb_window_t window() const { return window_; }

 private:
  std::string atomName(xcb_atom_t atom);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_atom_t replyProperty_ = XCB_ATOM_NONE;
};

}  // namespace tessel::testing_x11
