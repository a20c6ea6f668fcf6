/*
 * Turns registered hot keys into pressed and released calls on installed handlers. A registration
 * translates its key into key codes and an X modifier mask, reserves them on the root window and
 * stores them in keys_; events read by the connection then pass through handleEvent to keyPressed
 * or keyReleased, and on to deliver. held_ links the two halves: a press records which hot key it
 * started, and the release looks it up there. The key symbol table and numLockMask_ must be up to
 * date before grabbing, so a mapping change refreshes both and grabs again.
 */
#include "platform/x11/x11_hot_key_service.h"

#include <algorithm>
#include <cerrno>
#include <xcb/xcb_keysyms.h>
#define explicit explicit_  // xkb.h uses the keyword as a field name
#include <xcb/xkb.h>
#undef explicit

namespace tessel::x11 {
namespace {

constexpr xcb_keysym_t kKeysymQ = 0x0071;        // XK_q
constexpr xcb_keysym_t kKeysymEscape = 0xff1b;   // XK_Escape
constexpr xcb_keysym_t kKeysymNumLock = 0xff7f;  // XK_Num_Lock

// Caps Lock and Mod2 are left out, and so are the pointer button bits that an event's state also
// carries. With Caps Lock on, Ctrl+Q arrives as 0x06 and is reduced to 0x04, the mask stored for
// it.
constexpr uint16_t kRelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                        XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

uint16_t xMask(HotKeyModifiers m) {
  uint16_t mask = 0;
  if (m.contains(HotKeyModifier::Control)) mask |= XCB_MOD_MASK_CONTROL;
  if (m.contains(HotKeyModifier::Shift)) mask |= XCB_MOD_MASK_SHIFT;
  if (m.contains(HotKeyModifier::Alt)) mask |= XCB_MOD_MASK_1;
  if (m.contains(HotKeyModifier::Super)) mask |= XCB_MOD_MASK_4;
  return mask;
}

// Modifiers come in a fixed order, so Shift and Control with Q read "Ctrl+Shift+Q". A code other
// than Q is named Escape, the same two-way choice as in keycodesOf.
std::string describe(HotKeyCode code, HotKeyModifiers m) {
  std::string s;
  if (m.contains(HotKeyModifier::Control)) s += "Ctrl+";
  if (m.contains(HotKeyModifier::Shift)) s += "Shift+";
  if (m.contains(HotKeyModifier::Alt)) s += "Alt+";
  if (m.contains(HotKeyModifier::Super)) s += "Super+";
  return s + (code == HotKeyCode::Q ? "Q" : "Escape");
}

PlatformError keyError(std::error_code code, HotKeyCode key, HotKeyModifiers m, const char* why) {
  return PlatformError{code, "", "The key " + describe(key, m) + " " + why};
}

}  // namespace

std::unique_ptr<HotKeyService> HotKeyService::open(RepeatFilter filter) {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  return std::unique_ptr<HotKeyService>(new HotKeyService(std::move(connection), filter));
}

HotKeyService::HotKeyService(std::unique_ptr<Connection> connection, RepeatFilter filter)
    : connection_(std::move(connection)) {
  xcb_connection_t* c = connection_->get();
  // The symbol table must exist before readModifierMapping, which looks up Num Lock in it.
  symbols_ = xcb_key_symbols_alloc(c);
  readModifierMapping();

  if (filter == RepeatFilter::server) enableDetectableAutoRepeat();
  connection_->onEvent = [this](const xcb_generic_event_t& e) { handleEvent(e); };
}

void HotKeyService::enableDetectableAutoRepeat() {
  xcb_connection_t* c = connection_->get();
  // The extension has to be negotiated on this connection before any other XKB request is made.
  Reply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
      c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (xkb && xkb->supported) {
    constexpr uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    // The reply holds the flags now in effect, so this records what the server granted and not
    // what was asked. Without a reply it stays false, and keyReleased looks ahead instead.
    detectableAutoRepeat_ = flags && (flags->value & flag);
  }
}

HotKeyService::~HotKeyService() {
  for (const auto& [ref, key] : keys_) ungrab(key.keycodes, key.mask);
  connection_->flush();
  xcb_key_symbols_free(symbols_);
}

Result<HotKeyHandlerRef> HotKeyService::installHandler(HotKeyEventKind kind,
                                                       HotKeyHandler handler) {
  // Handlers and hot keys draw from one counter, so no number is used for both.
  const HotKeyHandlerRef ref{nextRef_++};
  handlers_.push_back({ref, kind, std::make_shared<HotKeyHandler>(std::move(handler))});
  return ref;
}

void HotKeyService::removeHandler(HotKeyHandlerRef ref) {
  std::erase_if(handlers_, [&](const Handler& h) { return h.ref == ref; });
}

Result<HotKeyRef> HotKeyService::registerHotKey(HotKeyCode code, HotKeyModifiers modifiers,
                                                HotKeyId id) {
  Key key{code, modifiers, id, xMask(modifiers), keycodesOf(code)};
  if (key.keycodes.empty())
    return keyError(errnoCode(ENOENT), code, modifiers, "is not on this keyboard.");
  for (const auto& entry : keys_) {
    const Key& other = entry.second;  // clang 14 cannot capture a structured binding
    // The server lets one client grab the same combination twice without an error, so a clash
    // within this program must be found here. One common key code with an equal mask is enough.
    const bool shared = std::any_of(key.keycodes.begin(), key.keycodes.end(), [&](xcb_keycode_t k) {
      return std::find(other.keycodes.begin(), other.keycodes.end(), k) != other.keycodes.end();
    });
    if (shared && other.mask == key.mask) {
      return keyError(errnoCode(EEXIST), code, modifiers, "is already in use by this program.");
    }
  }
  const auto grabbed = grab(key.keycodes, key.mask);
  if (!grabbed) {
    const bool taken = grabbed.error().code == protocolError(XCB_ACCESS);
    return keyError(grabbed.error().code, code, modifiers,
                    taken ? "is already in use by another program." : "could not be reserved.");
  }
  const HotKeyRef ref{nextRef_++};
  keys_.emplace(ref.value, std::move(key));
  return ref;
}

void HotKeyService::unregisterHotKey(HotKeyRef ref) {
  const auto it = keys_.find(ref.value);
  if (it == keys_.end()) return;
  ungrab(it->second.keycodes, it->second.mask);
  connection_->flush();
  keys_.erase(it);
}

// With Num Lock on Mod2 (0x10) this gives 0x00, 0x02, 0x10 and 0x12. Without a Num Lock modifier
// the last two would repeat the first two, so they are left out.
std::vector<uint16_t> HotKeyService::lockVariants() const {
  std::vector<uint16_t> v{0, XCB_MOD_MASK_LOCK};
  if (numLockMask_) {
    v.push_back(numLockMask_);
    v.push_back(numLockMask_ | XCB_MOD_MASK_LOCK);
  }
  return v;
}

std::vector<xcb_keycode_t> HotKeyService::keycodesOf(HotKeyCode code) const {
  const xcb_keysym_t sym = code == HotKeyCode::Q ? kKeysymQ : kKeysymEscape;
  std::vector<xcb_keycode_t> out;
  if (Reply<xcb_keycode_t> list{xcb_key_symbols_get_keycode(symbols_, sym)}) {
    for (const xcb_keycode_t* k = list.get(); *k != XCB_NO_SYMBOL; ++k) {
      if (std::find(out.begin(), out.end(), *k) == out.end()) out.push_back(*k);
    }
  }
  return out;
}

Result<void> HotKeyService::grab(const std::vector<xcb_keycode_t>& keycodes, uint16_t mask) {
  xcb_connection_t* c = connection_->get();
  struct Attempt {
    xcb_keycode_t keycode;
    uint16_t modifiers;
    xcb_void_cookie_t cookie;
  };
  // All requests go out before the first answer is awaited, so the grabs don't each cost a round
  // trip. One key code with four lock variants makes four attempts.
  std::vector<Attempt> attempts;
  for (xcb_keycode_t k : keycodes) {
    for (uint16_t lock : lockVariants()) {
      const uint16_t m = mask | lock;
      attempts.push_back({k, m,
                          xcb_grab_key_checked(c, 1, connection_->root(), m, k, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC)});
    }
  }
  // Checking waits for the server's answer: a conflict is only known then.
  int failure = 0;
  // These point into attempts, which must not grow from here on.
  std::vector<const Attempt*> held;
  for (const Attempt& a : attempts) {
    Reply<xcb_generic_error_t> error(xcb_request_check(c, a.cookie));
    if (error) {
      if (!failure) failure = error->error_code;
    } else {
      held.push_back(&a);
    }
  }
  if (!failure) return {};
  for (const Attempt* a : held) xcb_ungrab_key(c, a->keycode, connection_->root(), a->modifiers);
  connection_->flush();
  return PlatformError{protocolError(failure), "", ""};
}

// Uses the current numLockMask_, so it must run before that changes, or some variants stay
// grabbed. Flushing is left to the caller.
void HotKeyService::ungrab(const std::vector<xcb_keycode_t>& keycodes, uint16_t mask) {
  for (xcb_keycode_t k : keycodes) {
    for (uint16_t lock : lockVariants())
      xcb_ungrab_key(connection_->get(), k, connection_->root(), mask | lock);
  }
}

void HotKeyService::readModifierMapping() {
  xcb_connection_t* c = connection_->get();
  numLockMask_ = 0;
  Reply<xcb_get_modifier_mapping_reply_t> map(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  Reply<xcb_keycode_t> numLock{xcb_key_symbols_get_keycode(symbols_, kKeysymNumLock)};
  if (!map || !numLock) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
  const int perModifier = map->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t k = codes[modifier * perModifier + i];
      // The table has eight rows of perModifier codes, with zero for an empty slot. With four per
      // row, Num Lock at index 16 is in row 4, which gives 1 << 4 = 0x10.
      for (const xcb_keycode_t* n = numLock.get(); k && *n != XCB_NO_SYMBOL; ++n) {
        if (*n == k) numLockMask_ = uint16_t(1u << modifier);
      }
    }
  }
}

// The keyboard's layout or modifiers changed: the same keys may now sit on
// other key codes.
void HotKeyService::remapKeys() {
  // Everything is released first, under the old Num Lock mask. Done key by key, releasing one
  // key's old code could undo another's new grab on the same code.
  for (auto& [ref, key] : keys_) ungrab(key.keycodes, key.mask);
  readModifierMapping();
  held_.clear();
  for (auto& [ref, key] : keys_) {
    key.keycodes = keycodesOf(key.code);
    // A key that can't be grabbed now keeps its entry and its reference but matches no press. The
    // next mapping change tries it again.
    if (key.keycodes.empty() || !grab(key.keycodes, key.mask)) key.keycodes.clear();
  }
  connection_->flush();
}

void HotKeyService::handleEvent(const xcb_generic_event_t& event) {
  // The top bit only marks events sent by another client.
  switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS: {
      const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
      keyPressed(e.detail, e.state);
      break;
    }
    case XCB_KEY_RELEASE: {
      const auto& e = reinterpret_cast<const xcb_key_release_event_t&>(event);
      keyReleased(e.detail, e.time);
      break;
    }
    case XCB_MAPPING_NOTIFY: {
      auto& e = const_cast<xcb_mapping_notify_event_t&>(
          reinterpret_cast<const xcb_mapping_notify_event_t&>(event));
      if (e.request == XCB_MAPPING_POINTER) break;
      // The table must be refreshed first, as remapKeys reads the new key codes from it.
      xcb_refresh_keyboard_mapping(symbols_, &e);
      remapKeys();
      break;
    }
    default:
      break;
  }
}

void HotKeyService::keyPressed(xcb_keycode_t keycode, uint16_t state) {
  if (held_.count(keycode)) return;  // repetition of a held key
  const uint16_t mask = state & kRelevantModifiers & ~numLockMask_;
  for (const auto& [ref, key] : keys_) {
    if (key.mask == mask &&
        std::find(key.keycodes.begin(), key.keycodes.end(), keycode) != key.keycodes.end()) {
      held_[keycode] = ref;
      deliver(HotKeyEventKind::pressed, key.id);
      // The handler may have changed keys_, so the loop must not go on after delivery.
      return;
    }
  }
}

bool HotKeyService::isRepeat(const xcb_generic_event_t& next, xcb_keycode_t keycode,
                             xcb_timestamp_t time) {
  const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(next);
  return (next.response_type & 0x7f) == XCB_KEY_PRESS && press.detail == keycode &&
         press.time == time;
}

void HotKeyService::keyReleased(xcb_keycode_t keycode, xcb_timestamp_t time) {
  const auto held = held_.find(keycode);
  if (held == held_.end()) return;
  Reply<xcb_generic_event_t> next;
  if (!detectableAutoRepeat_) {
    next = connection_->takeQueuedEvent();
    // For a release and a press of key code 24, both at time 5000, neither is reported and held_
    // keeps its entry.
    if (next && isRepeat(*next, keycode, time)) return;  // the pair is one repetition of a held key
  }
  const std::uint64_t ref = held->second;
  held_.erase(held);
  // A hot key unregistered while held is no longer found, and its release is not reported.
  if (const auto key = keys_.find(ref); key != keys_.end())
    deliver(HotKeyEventKind::released, key->second.id);
  // The look-ahead took this event off the queue, so it would be lost if not handled here, after
  // the release that came before it.
  if (next) handleEvent(*next);
}

void HotKeyService::deliver(HotKeyEventKind kind, HotKeyId id) {
  // A copy: handlers may install or remove handlers, themselves included.
  const std::vector<Handler> handlers = handlers_;
  // The newest handler is asked first, and the first to answer handled ends the delivery. One
  // removed meanwhile is still called, since the copy shares ownership of its function.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    if (it->kind == kind && (*it->function)(HotKeyEvent{kind, id}) == HotKeyStatus::handled) return;
  }
}

}  // namespace tessel::x11
