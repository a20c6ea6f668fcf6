#include "platform/hotkeys.h"

#include <QGuiApplication>

#include "platform/x11/x11_hot_key_service.h"

namespace tessel {
namespace {

// Without X11 there is no way to hear keys pressed in other programs.
class UnavailableHotKeyService final : public HotKeyService {
 public:
  Result<HotKeyHandlerRef> installHandler(HotKeyEventKind, HotKeyHandler) override {
    return unavailable();
  }
  void removeHandler(HotKeyHandlerRef) override {}
  Result<HotKeyRef> registerHotKey(HotKeyCode, HotKeyModifiers, HotKeyId) override {
    return unavailable();
  }
  void unregisterHotKey(HotKeyRef) override {}

 private:
  static PlatformError unavailable() {
    return PlatformError{kHotKeyDomain, kHotKeysUnavailable, "",
                         "Global keys need an X11 session."};
  }
};

}  // namespace

std::unique_ptr<HotKeyService> makeUnavailableHotKeyService() {
  return std::make_unique<UnavailableHotKeyService>();
}

std::unique_ptr<HotKeyService> makeHotKeyService() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto service = x11::HotKeyService::open()) return service;
  }
  return makeUnavailableHotKeyService();
}

}  // namespace tessel
