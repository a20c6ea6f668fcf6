/*
 * Stands in where global keys are not to be had: installing and registering both fail with the
 * stored reason, so callers need no null check on the service.
 */
#include "platform/hotkeys.h"

#include <cerrno>

namespace tessel {
namespace {

class DecliningHotKeyService final : public HotKeyService {
 public:
  explicit DecliningHotKeyService(std::string why) : why_(std::move(why)) {}

  Result<HotKeyHandlerRef> installHandler(HotKeyEventKind, HotKeyHandler) override {
    return unavailable();
  }
  // No reference was ever given out, so there is nothing to take back.
  void removeHandler(HotKeyHandlerRef) override {}
  Result<HotKeyRef> registerHotKey(HotKeyCode, HotKeyModifiers, HotKeyId) override {
    return unavailable();
  }
  void unregisterHotKey(HotKeyRef) override {}

 private:
  PlatformError unavailable() const { return PlatformError{errnoCode(ENOTSUP), "", why_}; }

  std::string why_;
};

}  // namespace

std::unique_ptr<HotKeyService> makeDecliningHotKeyService(std::string why) {
  return std::make_unique<DecliningHotKeyService>(std::move(why));
}

}  // namespace tessel
