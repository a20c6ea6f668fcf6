#pragma once

#include <QObject>
#include <cstdlib>
#include <functional>
#include <memory>
#include <system_error>
#include <xcb/xcb.h>

#include "platform/x11/xcb_util.h"

class QSocketNotifier;

namespace tessel::x11 {

using xcb::FreeDeleter;
using xcb::Reply;

// A private connection to the display Qt uses, read from the main event
// loop. Services that grab keys or select raw input keep their own
// connection so that their events, errors and per-client settings never
// mix with Qt's.
class Connection final : public QObject {
  Q_OBJECT

 public:
  // None when the display cannot be reached.
  static std::unique_ptr<Connection> open();
  ~Connection() override;

  xcb_connection_t* get() const { return c_; }
  xcb_window_t root() const { return root_; }

  // Called on the main thread for each event as it is read, then once after
  // each batch. Set once, right after open().
  std::function<void(const xcb_generic_event_t&)> onEvent;
  std::function<void()> onBatchEnd;

  // The next event if it has already arrived (a look-ahead), or none.
  Reply<xcb_generic_event_t> takeQueuedEvent();

  void flush() { xcb_flush(c_); }

 private:
  Connection(xcb_connection_t* c, xcb_window_t root);
  void readEvents(bool fromSocket);

  xcb_connection_t* c_;
  xcb_window_t root_;
  QSocketNotifier* notifier_ = nullptr;
  bool reading_ = false;
};

using xcb::internAtom;

// X protocol errors: a failed request keeps the server's own code
// (xcb_generic_error_t::error_code, BadAccess is 10), which no errno matches.
const std::error_category& errorCategory();
inline std::error_code protocolError(int code) {
  return {code, errorCategory()};
}

}  // namespace tessel::x11
