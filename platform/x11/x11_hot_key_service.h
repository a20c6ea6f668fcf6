#pragma once

#include <map>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

#include "platform/hotkeys.h"
#include "platform/x11/x11_connection.h"

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace tessel::x11 {

// Hot keys as passive key grabs on the root window of a private
// connection: the keys reach us whichever program has the focus, and never
// reach Qt's own windows. Each key is grabbed in its four lock variants
// (none, Caps Lock, Num Lock, both), as X matches modifiers exactly. A grab
// another client holds (BadAccess) fails the whole registration, checked
// with a round trip so the failure is known before we answer.
//
// Only the real release counts: the server is asked for detectable
// auto-repeat, so a held key repeats as presses without releases; where
// the server cannot, a release followed at once by a press of the same key
// with the same time stamp is taken as repetition and dropped. A release is
// matched by key code alone, as modifiers may be let go first.
class HotKeyService final : public tessel::HotKeyService {
 public:
  enum class RepeatFilter { server, lookAhead };

  // None when the display cannot be reached. The look-ahead alone is for
  // tests of the fallback.
  static std::unique_ptr<HotKeyService> open(RepeatFilter filter = RepeatFilter::server);
  ~HotKeyService() override;

  Result<HotKeyHandlerRef> installHandler(HotKeyEventKind kind, HotKeyHandler handler) override;
  void removeHandler(HotKeyHandlerRef handler) override;
  Result<HotKeyRef> registerHotKey(HotKeyCode key, HotKeyModifiers modifiers, HotKeyId id) override;
  void unregisterHotKey(HotKeyRef key) override;

  // Whether the server filters auto-repeat for us (else the look-ahead does).
  bool detectableAutoRepeat() const { return detectableAutoRepeat_; }

 private:
  struct Key {
    HotKeyCode code;
    HotKeyModifiers modifiers;
    HotKeyId id;
    uint16_t mask = 0;                    // X modifier mask, without lock keys
    std::vector<xcb_keycode_t> keycodes;  // those grabbed
  };
  struct Handler {
    HotKeyHandlerRef ref;
    HotKeyEventKind kind;
    std::shared_ptr<HotKeyHandler> function;
  };

  HotKeyService(std::unique_ptr<Connection> connection, RepeatFilter filter);
  void enableDetectableAutoRepeat();
  void handleEvent(const xcb_generic_event_t& event);
  void keyPressed(xcb_keycode_t keycode, uint16_t state);
  void keyReleased(xcb_keycode_t keycode, xcb_timestamp_t time);
  static bool isRepeat(const xcb_generic_event_t& next, xcb_keycode_t keycode,
                       xcb_timestamp_t time);
  void deliver(HotKeyEventKind kind, HotKeyId id);
  void readModifierMapping();
  void remapKeys();
  std::vector<uint16_t> lockVariants() const;
  std::vector<xcb_keycode_t> keycodesOf(HotKeyCode code) const;
  // The X error code of the first grab that failed; every grab is undone then.
  Result<void> grab(const std::vector<xcb_keycode_t>& keycodes, uint16_t mask);
  void ungrab(const std::vector<xcb_keycode_t>& keycodes, uint16_t mask);

  std::unique_ptr<Connection> connection_;
  xcb_key_symbols_t* symbols_ = nullptr;
  uint16_t numLockMask_ = 0;
  bool detectableAutoRepeat_ = false;
  std::uint64_t nextRef_ = 1;
  std::map<std::uint64_t, Key> keys_;
  std::vector<Handler> handlers_;
  std::map<xcb_keycode_t, std::uint64_t> held_;  // key code -> the hot key it pressed
};

}  // namespace tessel::x11
