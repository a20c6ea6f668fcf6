#pragma once

// The bookkeeping of a hot-key service whose keys are heard in one place of
// its own (a window's key events, a Shell's reports) rather than grabbed
// from the X server: the registered keys, and the handlers a key reaches,
// newest first until one handles it, as the X11 service calls them. Main
// thread only.

#include <cstdint>
#include <vector>

#include "platform/hotkeys.h"

namespace tessel {

class HotKeyTable {
 public:
  struct Key {
    HotKeyRef ref;
    HotKeyCode code;
    HotKeyModifiers modifiers;
    HotKeyId id;
  };

  HotKeyHandlerRef installHandler(HotKeyEventKind kind, HotKeyHandler handler);
  void removeHandler(HotKeyHandlerRef handler);

  // EEXIST when the same key and modifiers are registered already.
  Result<HotKeyRef> add(HotKeyCode code, HotKeyModifiers modifiers, HotKeyId id);
  // Whether a key went, and it was the last one.
  bool removeLeavingNone(HotKeyRef key);

  const Key* find(HotKeyCode code, HotKeyModifiers modifiers) const;
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }

  // Handlers may come and go while they run: each is looked up again
  // before it is called.
  void dispatch(HotKeyEventKind kind, const HotKeyId& id);

 private:
  struct Handler {
    HotKeyHandlerRef ref;
    HotKeyEventKind kind;
    HotKeyHandler handler;
  };
  std::vector<Handler> handlers_;
  std::vector<Key> keys_;
  std::uint64_t next_ = 1;
};

}  // namespace tessel
