#include "platform/x11/x11_mouse_monitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <xcb/xinput.h>

namespace tessel::x11 {

std::unique_ptr<RawMouseMonitor> RawMouseMonitor::open(MouseHandler handler) {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  xcb_connection_t* c = connection->get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  if (!ext || !ext->present) return nullptr;
  // 2.1 and later deliver raw events also while another client holds a grab.
  Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2 ||
      (version->major_version == 2 && version->minor_version < 1)) {
    return nullptr;
  }
  return std::unique_ptr<RawMouseMonitor>(
      new RawMouseMonitor(std::move(connection), ext->major_opcode, std::move(handler)));
}

RawMouseMonitor::RawMouseMonitor(std::unique_ptr<Connection> connection, uint8_t xinputOpcode,
                                 MouseHandler handler)
    : connection_(std::move(connection)),
      xinputOpcode_(xinputOpcode),
      handler_(std::move(handler)) {
  readButtonMapping();
  selectEvents(false);
  connection_->onEvent = [this](const xcb_generic_event_t& e) { handleEvent(e); };
  connection_->onBatchEnd = [this] { afterBatch(); };
}

RawMouseMonitor::~RawMouseMonitor() = default;  // closing the connection ends the selection

void RawMouseMonitor::selectEvents(bool withMotion) {
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{};
  // Master devices only: each slave would report the same press again.
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
  if (withMotion) mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  xcb_input_xi_select_events(connection_->get(), connection_->root(), 1, &mask.head);
  connection_->flush();
  motionSelected_ = withMotion;
}

// Raw events name the device's own button; a left-handed mapping swaps
// what the user means by left and right.
void RawMouseMonitor::readButtonMapping() {
  xcb_connection_t* c = connection_->get();
  Reply<xcb_get_pointer_mapping_reply_t> reply(
      xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
  buttonMap_.clear();
  if (!reply) return;
  const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
  buttonMap_.assign(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
}

void RawMouseMonitor::handleEvent(const xcb_generic_event_t& event) {
  const uint8_t type = event.response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) {
    if (reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request == XCB_MAPPING_POINTER) {
      readButtonMapping();
    }
    return;
  }
  if (type != XCB_GE_GENERIC) return;
  const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (ge.extension != xinputOpcode_) return;
  switch (ge.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
      const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
      buttonChanged(raw.detail, ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS, raw.time);
      break;
    }
    case XCB_INPUT_RAW_MOTION:
      moved_ = true;
      break;
    default:
      break;
  }
}

void RawMouseMonitor::buttonChanged(uint32_t rawButton, bool pressed, uint32_t time) {
  int button = int(rawButton);
  if (rawButton >= 1 && rawButton <= buttonMap_.size()) button = buttonMap_[rawButton - 1];
  if (button != 1 && button != 3) return;  // middle, wheel (4 to 7), side buttons
  const bool left = button == 1;
  const QPointF position = QCursor::pos();
  bool ours;
  if (pressed) {
    // A press over one of our own windows, and everything that button does
    // until it is let go, belongs to that window: the local monitor's.
    ours = QGuiApplication::topLevelAt(position.toPoint()) != nullptr;
    held_[button] = ours;
    lastPosition_ = position;
  } else {
    const auto it = held_.find(button);
    ours =
        it != held_.end() ? it->second : QGuiApplication::topLevelAt(position.toPoint()) != nullptr;
    if (it != held_.end()) held_.erase(it);
  }
  if (countedButtonHeld() != motionSelected_) selectEvents(!motionSelected_);
  if (ours) return;
  MouseEvent e;
  e.type = pressed ? (left ? MouseEventType::leftDown : MouseEventType::rightDown)
                   : (left ? MouseEventType::leftUp : MouseEventType::rightUp);
  e.buttonNumber = left ? 0 : 1;
  e.globalPosition = position;
  e.time = time;
  handler_(e);
}

bool RawMouseMonitor::countedButtonHeld() const {
  for (const auto& [button, ours] : held_) {
    if (!ours) return true;
  }
  return false;
}

// One drag report per batch of motion: asking for the pointer at every raw
// motion event would cost a round trip each.
void RawMouseMonitor::afterBatch() {
  if (!moved_) return;
  moved_ = false;
  const auto left = held_.find(1);
  const bool leftCounted = left != held_.end() && !left->second;
  const auto right = held_.find(3);
  const bool rightCounted = right != held_.end() && !right->second;
  if (!leftCounted && !rightCounted) return;
  const QPointF position = QCursor::pos();
  if (position == lastPosition_) return;  // raw motion of a still pointer (sub-pixel, other axes)
  lastPosition_ = position;
  MouseEvent e;
  e.type = leftCounted ? MouseEventType::leftDragged : MouseEventType::rightDragged;
  e.buttonNumber = leftCounted ? 0 : 1;
  e.globalPosition = position;
  handler_(e);
}

}  // namespace tessel::x11
