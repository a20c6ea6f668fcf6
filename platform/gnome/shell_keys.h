#pragma once

// Hot keys through GNOME Shell: while a key is registered the extension
// grabs Escape and Ctrl+Q for the whole desktop and reports each press;
// only then. A press arrives as a press and a release at once (the Shell
// tells of presses only). Handlers are called as the X11 service's are:
// newest first, until one handles the key. Main thread only.

#include <QObject>
#include <functional>
#include <vector>

#include "platform/hotkey_table.h"
#include "platform/hotkeys.h"

namespace tessel::gnome {

class ShellKeys final : public QObject, public HotKeyService {
 public:
  // `grab` asks the Shell to grab the keys (true) or let them go (false);
  // presses come in through keyPressed().
  explicit ShellKeys(std::function<void(bool)> grab);
  ~ShellKeys() override;

  Result<HotKeyHandlerRef> installHandler(HotKeyEventKind kind, HotKeyHandler handler) override;
  void removeHandler(HotKeyHandlerRef handler) override;
  // Escape and Q with Control only: the keys the extension grabs.
  Result<HotKeyRef> registerHotKey(HotKeyCode key, HotKeyModifiers modifiers, HotKeyId id) override;
  void unregisterHotKey(HotKeyRef key) override;

  // A key the extension reported, by its name on the bus.
  void keyPressed(const QString& name);

 private:
  std::function<void(bool)> grab_;
  HotKeyTable table_;
};

}  // namespace tessel::gnome
