#pragma once

// A hot-key service for tests: records every call, can be told to refuse,
// and delivers events the way a real service does (to the handlers
// installed for the event's kind, newest first, until one handles it).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hotkeys.h"

namespace tessel::testing {

class FakeHotKeyService : public HotKeyService {
 public:
  struct Registration {
    HotKeyCode key;
    HotKeyModifiers modifiers;
    HotKeyId id;
  };

  // Every call, in order, as a short line such as "install released",
  // "register Escape 0x54657373/2", "unregister Escape 0x54657373/2", "remove".
  std::vector<std::string> calls;

  // Switches the tests flip to make the next calls fail.
  bool refuseHandlers = false;
  std::set<HotKeyCode> refusedKeys;

  Result<HotKeyHandlerRef> installHandler(HotKeyEventKind kind, HotKeyHandler handler) override {
    calls.push_back(std::string("install ") +
                    (kind == HotKeyEventKind::released ? "released" : "pressed"));
    if (refuseHandlers) return refusal();
    const HotKeyHandlerRef ref{next_++};
    handlers_.push_back({ref, kind, std::make_shared<HotKeyHandler>(std::move(handler))});
    return ref;
  }

  void removeHandler(HotKeyHandlerRef ref) override {
    calls.push_back("remove");
    const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                 [&](const auto& h) { return h.ref == ref; });
    if (it == handlers_.end()) {
      ++badCalls;
      return;
    }
    handlers_.erase(it);
  }

  Result<HotKeyRef> registerHotKey(HotKeyCode key, HotKeyModifiers modifiers,
                                   HotKeyId id) override {
    calls.push_back("register " + describe(key, id));
    if (refusedKeys.count(key)) return refusal();
    const HotKeyRef ref{next_++};
    keys_[ref.value] = Registration{key, modifiers, id};
    return ref;
  }

  void unregisterHotKey(HotKeyRef ref) override {
    const auto it = keys_.find(ref.value);
    if (it == keys_.end()) {
      calls.push_back("unregister ?");
      ++badCalls;
      return;
    }
    calls.push_back("unregister " + describe(it->second.key, it->second.id));
    keys_.erase(it);
  }

  // Calls with a handle this service never gave out or has already taken back.
  int badCalls = 0;

  std::vector<Registration> registered() const {
    std::vector<Registration> out;
    for (const auto& [ref, r] : keys_) out.push_back(r);
    return out;
  }
  std::optional<Registration> registrationOf(HotKeyCode key) const {
    for (const auto& [ref, r] : keys_) {
      if (r.key == key) return r;
    }
    return std::nullopt;
  }
  std::size_t handlerCount() const { return handlers_.size(); }
  std::optional<HotKeyHandlerRef> onlyHandler() const {
    if (handlers_.size() != 1) return std::nullopt;
    return handlers_.front().ref;
  }

  // Offers an event to the handlers as the platform would; the result is
  // none when no handler took it.
  std::optional<HotKeyStatus> deliver(HotKeyEventKind kind, std::optional<HotKeyId> id) {
    // A copy, as handlers may add or remove handlers while they run.
    const auto snapshot = handlers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      if (it->kind != kind) continue;
      const HotKeyStatus status = (*it->function)(HotKeyEvent{kind, id});
      if (status == HotKeyStatus::handled) return status;
    }
    return snapshot.empty() ? std::nullopt : std::optional(HotKeyStatus::notHandled);
  }

  // What pressing and releasing a registered key delivers.
  std::optional<HotKeyStatus> pressAndRelease(HotKeyCode key) {
    const auto r = registrationOf(key);
    if (!r) return std::nullopt;
    deliver(HotKeyEventKind::pressed, r->id);
    return deliver(HotKeyEventKind::released, r->id);
  }

  static std::string describe(HotKeyCode key, HotKeyId id) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s 0x%08x/%u", key == HotKeyCode::Q ? "Q" : "Escape",
                  id.signature, id.id);
    return buf;
  }

 private:
  struct Handler {
    HotKeyHandlerRef ref;
    HotKeyEventKind kind;
    std::shared_ptr<HotKeyHandler> function;
  };
  static PlatformError refusal() {
    return PlatformError{errnoCode(ENOTSUP), "", "Refused by the test."};
  }

  std::uint64_t next_ = 1;
  std::vector<Handler> handlers_;
  std::map<std::uint64_t, Registration> keys_;
};

}  // namespace tessel::testing
