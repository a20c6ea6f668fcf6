#pragma once

// Hot keys where no program may hear another's keys (Wayland): the keys are
// heard only in the window given here, which the window system lets take the
// keyboard for as long as any key is registered. Registered keys reach the
// handlers as the X11 service's do (newest handler first, until one handles
// it), a release only when its press came here too; every other key goes to
// the window as usual. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <vector>

#include "platform/hotkey_table.h"
#include "platform/hotkeys.h"

namespace tessel::wayland {

class PanelKeys final : public QObject, public HotKeyService {
 public:
  // `wantKeyboard` hears whether the window should take the keyboard: true
  // when the first key is registered, false when the last one goes.
  explicit PanelKeys(std::function<void(bool)> wantKeyboard);
  ~PanelKeys() override;

  // The window whose key events count; none: no key is heard.
  void setWindow(QWindow* window) { window_ = window; }
  bool wantsKeyboard() const { return !table_.empty(); }

  Result<HotKeyHandlerRef> installHandler(HotKeyEventKind kind, HotKeyHandler handler) override;
  void removeHandler(HotKeyHandlerRef handler) override;
  Result<HotKeyRef> registerHotKey(HotKeyCode key, HotKeyModifiers modifiers, HotKeyId id) override;
  void unregisterHotKey(HotKeyRef key) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(bool)> wantKeyboard_;
  QPointer<QWindow> window_;
  HotKeyTable table_;
  std::vector<HotKeyRef> held_;  // pressed here, not yet released
};

}  // namespace tessel::wayland
