/*
 * Translates key names reported by the extension into hot-key events and keeps the grab in step
 * with the table. A successful first registration asks for the grab, and removing the last key
 * lets it go. Between those, keyPressed() looks the name up in kKeys, then the registered key in
 * table_, and dispatches with that key's id.
 */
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
  // A key still registered here means the grab is still held. What grab_ refers to must therefore
  // outlive this object.
  if (!table_.empty()) grab_(false);
}

Result<HotKeyHandlerRef> ShellKeys::installHandler(HotKeyEventKind kind, HotKeyHandler handler) {
  return table_.installHandler(kind, std::move(handler));
}

void ShellKeys::removeHandler(HotKeyHandlerRef handler) {
  table_.removeHandler(handler);
}

Result<HotKeyRef> ShellKeys::registerHotKey(HotKeyCode key, HotKeyModifiers modifiers,
                                            HotKeyId id) {
  // Modifiers must match exactly: Q with Control and Shift has bits 3, not 1, and is refused.
  const bool known = std::any_of(std::begin(kKeys), std::end(kKeys), [&](const Named& n) {
    return n.code == key && n.modifiers == modifiers;
  });
  if (!known) {
    return PlatformError{errnoCode(ENOTSUP), "",
                         "GNOME Shell grabs only Escape and Ctrl+Q for Tessel."};
  }
  Result<HotKeyRef> added = table_.add(key, modifiers, id);
  // One grab covers both keys, so a second key asks for nothing. A refused duplicate can also
  // leave the size at 1, hence the check of the result.
  if (added.ok() && table_.size() == 1) grab_(true);
  return added;
}

void ShellKeys::unregisterHotKey(HotKeyRef key) {
  if (table_.removeLeavingNone(key)) grab_(false);
}

void ShellKeys::keyPressed(const QString& name) {
  const auto named = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const Named& n) { return name == QLatin1String(n.name); });
  if (named == std::end(kKeys)) return;
  const HotKeyTable::Key* found = table_.find(named->code, named->modifiers);
  // The grab outlives the key by one round trip: a press in between is not ours.
  if (!found) return;
  const HotKeyId id = found->id;  // a copy: a handler may unregister the key
  table_.dispatch(HotKeyEventKind::pressed, id);
  table_.dispatch(HotKeyEventKind::released, id);
}

}  // namespace tessel::gnome
