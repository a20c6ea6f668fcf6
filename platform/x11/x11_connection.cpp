#include "platform/x11/x11_connection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstring>
#include <iterator>
#include <string>

namespace tessel::x11 {

std::unique_ptr<Connection> Connection::open() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(c, it.data->root));
}

Connection::Connection(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(true); });
  // A round trip (a reply, a checked request) may read events off the
  // socket into xcb's queue; the socket is then quiet, so look at the queue
  // before the loop sleeps.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { readEvents(false); });
  }
}

Connection::~Connection() {
  delete notifier_;
  xcb_disconnect(c_);
}

Reply<xcb_generic_event_t> Connection::takeQueuedEvent() {
  return Reply<xcb_generic_event_t>(xcb_poll_for_queued_event(c_));
}

void Connection::readEvents(bool fromSocket) {
  if (reading_) return;  // a handler spinning the loop must not re-enter
  if (xcb_connection_has_error(c_)) {
    notifier_->setEnabled(false);
    return;
  }
  reading_ = true;
  notifier_->setEnabled(false);  // level-triggered: it would spin while we are busy
  bool any = false;
  for (;;) {
    Reply<xcb_generic_event_t> event(fromSocket ? xcb_poll_for_event(c_)
                                                : xcb_poll_for_queued_event(c_));
    if (!event) break;
    any = true;
    if (onEvent) onEvent(*event);
  }
  if (any && onBatchEnd) onBatchEnd();
  reading_ = false;
  notifier_->setEnabled(true);
  flush();
}

namespace {

class ProtocolErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "x11"; }
  std::string message(int code) const override {
    // The core protocol's errors; extensions number theirs from their own base.
    static const char* const names[] = {
        "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",          "BadCursor",
        "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",         "BadColor",
        "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    if (code >= 1 && code <= int(std::size(names))) return names[code - 1];
    return "X error " + std::to_string(code);
  }
};

}  // namespace

const std::error_category& errorCategory() {
  static const ProtocolErrors category;
  return category;
}

}  // namespace tessel::x11
