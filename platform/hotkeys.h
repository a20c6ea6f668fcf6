#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/result.h"

namespace tessel {

// System-wide hot keys in the shape of the classic hot-key services: a
// handler is installed for one kind of event (press or release), keys are
// registered with an identity (a four-character signature and an id), and
// every event of a registered key is offered to the installed handlers,
// newest first, until one reports it handled. Main thread only; handlers
// run on the main thread from the event loop and may register, unregister
// or remove handlers (themselves included) while they run.

// The keys the program uses, named independently of any keyboard layout.
enum class HotKeyCode { Q, Escape };

// A set of modifiers; the lock keys (Caps Lock, Num Lock) never count.
enum class HotKeyModifier : unsigned {
  Control = 1u << 0,
  Shift = 1u << 1,
  Alt = 1u << 2,
  Super = 1u << 3
};

class HotKeyModifiers {
 public:
  constexpr HotKeyModifiers() = default;
  constexpr HotKeyModifiers(HotKeyModifier m) : bits_(static_cast<unsigned>(m)) {}
  constexpr HotKeyModifiers operator|(HotKeyModifiers other) const {
    return fromBits(bits_ | other.bits_);
  }
  constexpr bool contains(HotKeyModifier m) const {
    return (bits_ & static_cast<unsigned>(m)) != 0;
  }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr unsigned bits() const { return bits_; }
  friend constexpr bool operator==(HotKeyModifiers, HotKeyModifiers) = default;

 private:
  static constexpr HotKeyModifiers fromBits(unsigned bits) {
    HotKeyModifiers m;
    m.bits_ = bits;
    return m;
  }
  unsigned bits_ = 0;
};

constexpr HotKeyModifiers operator|(HotKeyModifier a, HotKeyModifier b) {
  return HotKeyModifiers(a) | HotKeyModifiers(b);
}

// A four-character code as a 32-bit value, first character in the high byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (std::uint32_t(std::uint8_t(code[0])) << 24) |
         (std::uint32_t(std::uint8_t(code[1])) << 16) |
         (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

struct HotKeyId {
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
  friend constexpr bool operator==(const HotKeyId&, const HotKeyId&) = default;
};

enum class HotKeyEventKind { pressed, released };

struct HotKeyEvent {
  HotKeyEventKind kind = HotKeyEventKind::released;
  // The identity the key was registered with; none when it cannot be read.
  std::optional<HotKeyId> id;
};

enum class HotKeyStatus { handled, notHandled };

using HotKeyHandler = std::function<HotKeyStatus(const HotKeyEvent&)>;

// Opaque handles the service gives out; only the service that made them
// knows what they stand for.
struct HotKeyHandlerRef {
  std::uint64_t value = 0;
  friend constexpr bool operator==(const HotKeyHandlerRef&, const HotKeyHandlerRef&) = default;
};
struct HotKeyRef {
  std::uint64_t value = 0;
  friend constexpr bool operator==(const HotKeyRef&, const HotKeyRef&) = default;
};

// The services' errors: ENOTSUP when the window system offers no global
// keys (offscreen, Wayland without XWayland), ENOENT when the keyboard has no
// key for it, EEXIST when it is already registered with this service; an X
// protocol error keeps the server's code in x11::errorCategory() (BadAccess
// when another program holds the key).

class HotKeyService {
 public:
  virtual ~HotKeyService() = default;

  virtual Result<HotKeyHandlerRef> installHandler(HotKeyEventKind kind, HotKeyHandler handler) = 0;
  virtual void removeHandler(HotKeyHandlerRef handler) = 0;

  // Fails, and holds nothing, when any part of the key cannot be had.
  virtual Result<HotKeyRef> registerHotKey(HotKeyCode key, HotKeyModifiers modifiers,
                                           HotKeyId id) = 0;
  virtual void unregisterHotKey(HotKeyRef key) = 0;
};

// A service that declines every request with ENOTSUP and `why`
// as the description, as a taken key is declined: the caller leaves the
// key off. For window systems without global keys. The window system's
// own service comes from WindowSystem::makeHotKeyService().
std::unique_ptr<HotKeyService> makeDecliningHotKeyService(std::string why);

}  // namespace tessel
