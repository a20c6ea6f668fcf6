#include "platform/wayland/panel_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cerrno>
#include <optional>

namespace tessel::wayland {
namespace {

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
  const HotKeyHandlerRef ref{next_++};
  handlers_.push_back({ref, kind, std::move(handler)});
  return ref;
}

void PanelKeys::removeHandler(HotKeyHandlerRef handler) {
  std::erase_if(handlers_, [&](const Handler& h) { return h.ref == handler; });
}

Result<HotKeyRef> PanelKeys::registerHotKey(HotKeyCode key, HotKeyModifiers modifiers,
                                            HotKeyId id) {
  const bool taken = std::any_of(keys_.begin(), keys_.end(), [&](const Key& k) {
    return k.code == key && k.modifiers == modifiers;
  });
  if (taken) {
    return PlatformError{errnoCode(EEXIST), "", "The key is already registered."};
  }
  const HotKeyRef ref{next_++};
  keys_.push_back({ref, key, modifiers, id});
  if (keys_.size() == 1 && wantKeyboard_) wantKeyboard_(true);
  return ref;
}

void PanelKeys::unregisterHotKey(HotKeyRef key) {
  const auto before = keys_.size();
  std::erase_if(keys_, [&](const Key& k) { return k.ref == key; });
  std::erase(held_, key);
  if (before > 0 && keys_.empty() && wantKeyboard_) wantKeyboard_(false);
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
  const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) {
    return k.code == *code && k.modifiers == modifiers;
  });
  if (found == keys_.end()) return false;
  // A held key repeats; a hot key is one press and one release.
  if (key.isAutoRepeat()) return true;
  const HotKeyRef ref = found->ref;
  if (type == QEvent::KeyPress) {
    if (std::find(held_.begin(), held_.end(), ref) == held_.end()) held_.push_back(ref);
    dispatch(HotKeyEventKind::pressed, found->id);
    return true;
  }
  // A release whose press went elsewhere is no hot key: Qt's drag takes
  // the Escape that cancels it, and KWin sends its release here after the
  // drag, where it would close the shelf too.
  const auto held = std::find(held_.begin(), held_.end(), ref);
  if (held == held_.end()) return true;
  held_.erase(held);
  dispatch(HotKeyEventKind::released, found->id);
  return true;
}

void PanelKeys::dispatch(HotKeyEventKind kind, const HotKeyId& id) {
  // Handlers may come and go while they run: each is looked up again before
  // it is called, newest first.
  std::vector<HotKeyHandlerRef> order;
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
    if (it->kind == kind) order.push_back(it->ref);
  }
  const HotKeyEvent event{kind, id};
  for (const HotKeyHandlerRef ref : order) {
    const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                 [&](const Handler& h) { return h.ref == ref; });
    if (it == handlers_.end()) continue;
    HotKeyHandler handler = it->handler;  // a copy: the handler may remove itself
    if (handler(event) == HotKeyStatus::handled) return;
  }
}

}  // namespace tessel::wayland
