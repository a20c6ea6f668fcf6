/*
 * Plays a drop receiver over its own xcb connection, apart from the one the source uses. A test
 * writes a destination, calls request() and then awaitAnswer(), which reads the property that
 * request() stored in replyProperty_. Since the source runs on this process's Qt event loop,
 * waiting alternates between that loop and this connection.
 */
#include "fake_receiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/x11/xcb_util.h"

namespace tessel::testing_x11 {

using xcb::Reply;

FakeReceiver::FakeReceiver(const char* display) {
  connection_ = xcb_connect(display, nullptr);
  // xcb_connect() returns an error object on failure, not null, so the connection is tested for
  // errors; window_ then stays XCB_WINDOW_NONE.
  if (!connected()) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  xcb_flush(connection_);
}

FakeReceiver::~FakeReceiver() {
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t FakeReceiver::atom(const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
  // The atom is created if missing, so XCB_ATOM_NONE here means the request failed.
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string FakeReceiver::atomName(xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return {};
  Reply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     xcb_get_atom_name_name_length(reply.get()));
}

std::pair<std::string, std::string> FakeReceiver::sourceProperty(xcb_window_t source) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 0, source, atom("XdndDirectSave0"),
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                             nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  return {atomName(reply->type),
          std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()))};
}

void FakeReceiver::writeDestination(xcb_window_t source, const std::string& uri) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, source, atom("XdndDirectSave0"),
                      atom("text/plain"), 8, uri.size(), uri.data());
  // No reply is awaited, so without the flush the request could sit in xcb's buffer unseen by the
  // source.
  xcb_flush(connection_);
}

void FakeReceiver::request(const char* property) {
  replyProperty_ = atom(property);
  xcb_convert_selection(connection_, window_, atom("XdndSelection"), atom("XdndDirectSave0"),
                        replyProperty_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

std::optional<FakeReceiver::Answer> FakeReceiver::awaitAnswer(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    // Lets the source handle the request; blocking on xcb here instead would keep it from ever
    // answering.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
      Reply<xcb_generic_event_t> event(raw);
      // The top bit marks events sent by another client, as a selection answer is: 31 arrives as
      // 159, and 159 & 0x7f is 31 again. Other events, such as the property changes selected in
      // the constructor, are dropped.
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(raw);
      if (notify->requestor != window_) continue;
      Answer answer;
      answer.notifiedSelection = notify->selection;
      answer.notifiedTarget = notify->target;
      answer.notifiedProperty = notify->property;
      Reply<xcb_get_property_reply_t> reply(
          xcb_get_property_reply(connection_,
                                 xcb_get_property(connection_, 1, window_, replyProperty_,
                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
                                 nullptr));
      if (reply && reply->type != XCB_ATOM_NONE) {
        answer.type = atomName(reply->type);
        answer.format = reply->format;
        answer.value.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            xcb_get_property_value_length(reply.get()));
      }
      return answer;
    }
    QThread::msleep(2);
  }
  return std::nullopt;
}

void FakeReceiver::destroyWindow() {
  xcb_destroy_window(connection_, window_);
  // The server handles a connection's requests in order, so once this reply arrives the window is
  // gone. window_ keeps the old id, which lets tests address a dead window.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace tessel::testing_x11
