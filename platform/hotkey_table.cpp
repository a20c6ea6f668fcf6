/*
 * Keeps handlers and keys in two vectors, in the order they were added, and finds entries by
 * reference or by key and modifiers. A service adds keys, finds the one an event belongs to and
 * passes its id to dispatch(), which walks the handlers from the back.
 */
#include "platform/hotkey_table.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tessel {

HotKeyHandlerRef HotKeyTable::installHandler(HotKeyEventKind kind, HotKeyHandler handler) {
  // Handlers and keys share one counter that starts at 1, so a default reference, with value 0,
  // matches no entry.
  const HotKeyHandlerRef ref{next_++};
  handlers_.push_back({ref, kind, std::move(handler)});
  return ref;
}

void HotKeyTable::removeHandler(HotKeyHandlerRef handler) {
  std::erase_if(handlers_, [&](const Handler& h) { return h.ref == handler; });
}

Result<HotKeyRef> HotKeyTable::add(HotKeyCode code, HotKeyModifiers modifiers, HotKeyId id) {
  if (find(code, modifiers)) {
    return PlatformError{errnoCode(EEXIST), "", "The key is already registered."};
  }
  const HotKeyRef ref{next_++};
  keys_.push_back({ref, code, modifiers, id});
  return ref;
}

bool HotKeyTable::removeLeavingNone(HotKeyRef key) {
  const std::size_t before = keys_.size();
  std::erase_if(keys_, [&](const Key& k) { return k.ref == key; });
  // The size comparison makes an unknown reference on an empty table return false, so a caller
  // does not release its grab twice.
  return keys_.size() < before && keys_.empty();
}

const HotKeyTable::Key* HotKeyTable::find(HotKeyCode code, HotKeyModifiers modifiers) const {
  const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) {
    return k.code == code && k.modifiers == modifiers;
  });
  // The pointer leads into keys_: adding or removing a key may invalidate it.
  return found == keys_.end() ? nullptr : &*found;
}

void HotKeyTable::dispatch(HotKeyEventKind kind, const HotKeyId& id) {
  // References are gathered first, because a handler may change handlers_ during the walk. With 1,
  // 2 and 3 installed the order is 3, 2, 1; if 3 removes 2, then 1 comes next. A handler installed
  // meanwhile waits for the next event.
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

}  // namespace tessel
