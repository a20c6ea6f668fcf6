#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tessel::testing_x11 {

// A drop target that speaks XDND on its own connection and thread (the
// source sits in QDrag::exec's loop), under a WM_CLASS of our choosing. It
// accepts the drag with the copy action. As a GTK file manager
// (Takes::directSave), on the drop it writes `destinationUri` into the
// source window's property, asks for XdndDirectSave0 into GDK_SELECTION and
// reads the answer; as GTK 4 does (Takes::fileList), it asks at CurrentTime
// for its portal's format, then, once that is refused, for text/uri-list; as
// mutter does for a native Wayland program (Takes::targetsThenFileList), it
// asks for TARGETS at a time of its own, then for text/uri-list. Then it
// sends XdndFinished.
class XdndReceiver {
 public:
  enum class Takes { directSave, fileList, targetsThenFileList };

  XdndReceiver(const char* display, int x, int y, int size, std::string destinationUri,
               std::string wmClass = "fake-receiver", Takes takes = Takes::directSave);
  ~XdndReceiver();

  bool connected() const;
  bool finished() const { return finished_.load(); }
  std::string answer() const;       // "S", "E", "F" or empty
  std::string offeredName() const;  // the property as it was on the drop
  // The types of the last XdndEnter (from XdndTypeList when it says so),
  // space-separated.
  std::string offeredTypes() const;
  // Takes::fileList: the refusal of the portal's format (the target its
  // notice named, "(none)" without a notice) and the file list read.
  std::string refusedTarget() const;
  std::string fileList() const;
  // Takes::targetsThenFileList: the names TARGETS gave, space-separated,
  // "(none)" for a refusal.
  std::string targets() const;
  int enters() const { return enters_.load(); }
  // The actions the source's XdndPosition messages asked for, each once, in
  // the order first seen, space-separated.
  std::string proposedActions() const;

 private:
  void run();
  void handle(const xcb_client_message_event_t& message);
  xcb_atom_t atom(const char* name);
  std::string atomName(xcb_atom_t atom);
  std::string typesOf(const xcb_client_message_event_t& enter);
  // Asks for `target` into GDK_SELECTION and waits up to 30 s for the
  // notice; the notice's target and the property's bytes, "(none)" for a
  // refusal or no notice.
  std::pair<std::string, std::string> ask(const char* target, xcb_timestamp_t time);
  void send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3,
            uint32_t d4);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  std::string uri_;
  Takes takes_;
  xcb_window_t source_ = XCB_WINDOW_NONE;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> enters_{0};
  mutable std::mutex mutex_;
  std::string answer_;
  std::string offeredName_;
  std::string offeredTypes_;
  std::string refusedTarget_;
  std::string fileList_;
  std::string targets_;
  std::string proposedActions_;
  std::thread thread_;
};

}  // namespace tessel::testing_x11
