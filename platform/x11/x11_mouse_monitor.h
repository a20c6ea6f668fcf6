#pragma once

#include <QPointF>
#include <map>
#include <memory>
#include <vector>

#include "platform/mouse_monitor.h"
#include "platform/x11/x11_connection.h"

namespace tessel::x11 {

// The global mouse monitor: XInput 2 raw button events selected on the
// root window of a private connection. Raw events reach every client that
// asks, whatever grab is active (a drag of another program included), and
// never take anything from anyone. They carry no position, so the pointer
// is asked for at each event. Raw motion is selected only while a button
// counted here is held, so an idle pointer wakes nobody.
class RawMouseMonitor final : public MouseMonitor {
 public:
  // None without XInput 2.2 or without a display.
  static std::unique_ptr<RawMouseMonitor> open(MouseHandler handler);
  ~RawMouseMonitor() override;

 private:
  RawMouseMonitor(std::unique_ptr<Connection> connection, uint8_t xinputOpcode,
                  MouseHandler handler);
  void handleEvent(const xcb_generic_event_t& event);
  void buttonChanged(uint32_t rawButton, bool pressed, uint32_t time);
  void afterBatch();
  void selectEvents(bool withMotion);
  void readButtonMapping();
  bool countedButtonHeld() const;

  std::unique_ptr<Connection> connection_;
  uint8_t xinputOpcode_;
  MouseHandler handler_;
  std::vector<uint8_t> buttonMap_;  // physical button - 1 -> logical button
  // Logical buttons 1 and 3 while held: whether the press was over one of
  // our own windows (the local monitor's then).
  std::map<int, bool> held_;
  bool motionSelected_ = false;
  bool moved_ = false;
  QPointF lastPosition_;
};

}  // namespace tessel::x11
