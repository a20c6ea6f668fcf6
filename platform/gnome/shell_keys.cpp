#include "platform/gnome/shell_keys.h"

#include <algorithm>
#include <cerrno>

namespace tessel::gnome {
namespace {

struct Named {
  const char* name;
  HotKeyCode code;
  HotKeyModifiers modifiers;
};

// The extension's names for the keys it grabs.
constexpr Named kKeys[] = {
    {"Escape", HotKeyCode::Escape, {}},
    {"Control+Q", HotKeyCode::Q, HotKeyModifier::Control},
};

}  // namespace

ShellKeys::ShellKeys(std::function<void(bool)> grab) : grab_(std::move(grab)) {}

ShellKeys::~ShellKeys() {
  if (!keys_.empty()) grab_(false);
}

Result<HotKeyHandlerRef> ShellKeys::installHandler(HotKeyEventKind kind, HotKeyHandler handler) {
  const HotKeyHandlerRef ref{next_++};
  handlers_.push_back({ref, kind, std::move(handler)});
  return ref;
}

void ShellKeys::removeHandler(HotKeyHandlerRef handler) {
  std::erase_if(handlers_, [&](const Handler& h) { return h.ref == handler; });
}

Result<HotKeyRef> ShellKeys::registerHotKey(HotKeyCode key, HotKeyModifiers modifiers,
                                            HotKeyId id) {
  const bool known = std::any_of(std::begin(kKeys), std::end(kKeys), [&](const Named& n) {
    return n.code == key && n.modifiers == modifiers;
  });
  if (!known) {
    return PlatformError{errnoCode(ENOTSUP), "",
                         "GNOME Shell grabs only Escape and Ctrl+Q for Tessel."};
  }
  const bool taken = std::any_of(keys_.begin(), keys_.end(), [&](const Key& k) {
    return k.code == key && k.modifiers == modifiers;
  });
  if (taken) return PlatformError{errnoCode(EEXIST), "", "The key is already registered."};
  const HotKeyRef ref{next_++};
  keys_.push_back({ref, key, modifiers, id});
  if (keys_.size() == 1) grab_(true);
  return ref;
}

void ShellKeys::unregisterHotKey(HotKeyRef key) {
  const auto before = keys_.size();
  std::erase_if(keys_, [&](const Key& k) { return k.ref == key; });
  if (before > 0 && keys_.empty()) grab_(false);
}

void ShellKeys::keyPressed(const QString& name) {
  const auto named = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const Named& n) { return name == QLatin1String(n.name); });
  if (named == std::end(kKeys)) return;
  const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) {
    return k.code == named->code && k.modifiers == named->modifiers;
  });
  // The grab outlives the key by one round trip: a press in between is not ours.
  if (found == keys_.end()) return;
  const HotKeyId id = found->id;
  dispatch(HotKeyEventKind::pressed, id);
  dispatch(HotKeyEventKind::released, id);
}

void ShellKeys::dispatch(HotKeyEventKind kind, const HotKeyId& id) {
  std::vector<HotKeyHandlerRef> order;
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
    if (it->kind == kind) order.push_back(it->ref);
  }
  const HotKeyEvent event{kind, id};
  for (const HotKeyHandlerRef ref : order) {
    const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                 [&](const Handler& h) { return h.ref == ref; });
    if (it == handlers_.end()) continue;
    HotKeyHandler handler = it->handler;  // the handler may remove itself
    if (handler(event) == HotKeyStatus::handled) return;
  }
}

}  // namespace tessel::gnome
