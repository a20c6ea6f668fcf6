#include "platform/wayland/panel_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cerrno>
#include <optional>

namespace tessel::wayland {
namespace {

// A key must be listed here to work: registerHotKey() accepts other codes, but eventFilter()
// passes on the events of a key that has none.
std::optional<HotKeyCode> codeOf(int key) {
  switch (key) {
    case Qt::Key_Escape:
      return HotKeyCode::Escape;
    case Qt::Key_Q:
      return HotKeyCode::Q;
    default:
      return std::nullopt;
  }
}

// Qt leaves the lock keys out of its modifiers already; the keypad flag is
// no modifier a hot key is registered with.
HotKeyModifiers modifiersOf(Qt::KeyboardModifiers m) {
  HotKeyModifiers out;
  if (m & Qt::ControlModifier) out = out | HotKeyModifier::Control;
  if (m & Qt::ShiftModifier) out = out | HotKeyModifier::Shift;
  if (m & Qt::AltModifier) out = out | HotKeyModifier::Alt;
  if (m & Qt::MetaModifier) out = out | HotKeyModifier::Super;
  return out;
}

}  // namespace

PanelKeys::PanelKeys(std::function<void(bool)> wantKeyboard)
    : wantKeyboard_(std::move(wantKeyboard)) {
  QCoreApplication::instance()->installEventFilter(this);
}

PanelKeys::~PanelKeys() = default;

Result<HotKeyHandlerRef> PanelKeys::installHandler(HotKeyEventKind kind, HotKeyHandler handler) {
  return table_.installHandler(kind, std::move(handler));
}

void PanelKeys::removeHandler(HotKeyHandlerRef handler) {
  table_.removeHandler(handler);
}

Result<HotKeyRef> PanelKeys::registerHotKey(HotKeyCode key, HotKeyModifiers modifiers,
                                            HotKeyId id) {
  Result<HotKeyRef> added = table_.add(key, modifiers, id);
  if (added.ok() && table_.size() == 1 && wantKeyboard_) wantKeyboard_(true);
  return added;
}

void PanelKeys::unregisterHotKey(HotKeyRef key) {
  std::erase(held_, key);
  if (table_.removeLeavingNone(key) && wantKeyboard_) wantKeyboard_(false);
}

bool PanelKeys::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !window_ ||
      watched != window_.data()) {
    return false;
  }
  const auto& key = static_cast<const QKeyEvent&>(*event);
  const auto code = codeOf(key.key());
  if (!code) return false;
  const HotKeyModifiers modifiers = modifiersOf(key.modifiers());
  const HotKeyTable::Key* found = table_.find(*code, modifiers);
  if (!found) return false;
  // A held key repeats; a hot key is one press and one release.
  if (key.isAutoRepeat()) return true;
  const HotKeyRef ref = found->ref;
  if (type == QEvent::KeyPress) {
    if (std::find(held_.begin(), held_.end(), ref) == held_.end()) held_.push_back(ref);
    table_.dispatch(HotKeyEventKind::pressed, found->id);
    return true;
  }
  // A release whose press went elsewhere is no hot key: Qt's drag takes
  // the Escape that cancels it, and KWin sends its release here after the
  // drag, where it would close the shelf too.
  const auto held = std::find(held_.begin(), held_.end(), ref);
  if (held == held_.end()) return true;
  held_.erase(held);
  table_.dispatch(HotKeyEventKind::released, found->id);
  return true;
}

}  // namespace tessel::wayland
