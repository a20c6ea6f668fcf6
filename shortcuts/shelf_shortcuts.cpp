#include "shortcuts/shelf_shortcuts.h"

#include "platform/quit_request.h"

namespace tessel {

ShelfShortcuts::ShelfShortcuts(HotKeyService& service, QObject* parent)
    : QObject(parent), service_(service) {}

ShelfShortcuts::~ShelfShortcuts() {
  // The handler goes before the object does, so it never sees a dead one.
  update(false, false);
}

void ShelfShortcuts::update(bool quitEnabled, bool escapeEnabled, bool escapeCancelsDrag) {
  // A drag's own keyboard is not ours to take: Qt's drag grabs only the
  // pointer, so Escape pressed during it reaches whichever program has the
  // focus unless the root grab stays and hands it back to the drag. One
  // grab for both meanings, so the key never goes loose in between.
  escapeCancelsDrag_ = escapeCancelsDrag;
  escapeEnabled = escapeEnabled || escapeCancelsDrag;
  if ((quitEnabled || escapeEnabled) && !handler_) installHandler();
  updateKey(quitKey_, quitEnabled, HotKeyCode::Q, HotKeyModifier::Control, kQuitId);
  updateKey(escapeKey_, escapeEnabled, HotKeyCode::Escape, HotKeyModifiers(), kEscapeId);
  if (!quitEnabled && !escapeEnabled && handler_) {
    service_.removeHandler(*handler_);
    handler_.reset();
  }
}

void ShelfShortcuts::installHandler() {
  auto installed = service_.installHandler(
      HotKeyEventKind::released, [this](const HotKeyEvent& event) { return handle(event); });
  if (installed) handler_ = installed.value();
}

void ShelfShortcuts::updateKey(std::optional<HotKeyRef>& key, bool enabled, HotKeyCode code,
                               HotKeyModifiers modifiers, std::uint32_t id) {
  // `key` records what is registered, so repeating a call with the same flag changes nothing.
  if (enabled && !key && handler_) {
    // A key that cannot be had stays off without a word; the next update retries.
    auto registered = service_.registerHotKey(code, modifiers, HotKeyId{kSignature, id});
    if (registered) key = registered.value();
  } else if (!enabled && key) {
    service_.unregisterHotKey(*key);
    key.reset();
  }
}

HotKeyStatus ShelfShortcuts::handle(const HotKeyEvent& event) {
  if (event.kind != HotKeyEventKind::released || !event.id || event.id->signature != kSignature) {
    return HotKeyStatus::notHandled;
  }
  switch (event.id->id) {
    case kEscapeId:
      if (escapeCancelsDrag_) {
        emit dragCancelRequested();
      } else {
        emit collapseRequested();
      }
      return HotKeyStatus::handled;
    case kQuitId:
      postQuitRequest();
      return HotKeyStatus::handled;
    default:
      return HotKeyStatus::notHandled;
  }
}

}  // namespace tessel
