#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tessel::testing_x11 {

// A drop target that speaks XDND and X Direct Save like a GTK file manager,
// on its own connection and thread (the source sits in QDrag::exec's loop):
// it accepts the drag with the copy action, and on the drop writes
// `destinationUri` into the source window's property, asks for
// XdndDirectSave0 into GDK_SELECTION, reads the answer and sends XdndFinished.
class XdndReceiver {
 public:
  XdndReceiver(const char* display, int x, int y, int size, std::string destinationUri);
  ~XdndReceiver();

  bool connected() const;
  bool finished() const { return finished_.load(); }
  std::string answer() const;        // "S", "E", "F" or empty
  std::string offeredName() const;   // the property as it was on the drop
  std::string offeredTypes() const;  // the types of XdndEnter, space-separated
  int enters() const { return enters_.load(); }

 private:
  void run();
  void handle(const xcb_client_message_event_t& message);
  xcb_atom_t atom(const char* name);
  std::string atomName(xcb_atom_t atom);
  void send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3,
            uint32_t d4);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  std::string uri_;
  xcb_window_t source_ = XCB_WINDOW_NONE;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> enters_{0};
  mutable std::mutex mutex_;
  std::string answer_;
  std::string offeredName_;
  std::string offeredTypes_;
  std::thread thread_;
};

}  // namespace tessel::testing_x11
