/*
 * Opens a short-lived connection, lets the registry listener set a flag as the compositor lists
 * its globals, and closes it again before the answer is returned.
 */
#include "platform/wayland/wayland_probe.h"

#include <cstring>
#include <wayland-client.h>

namespace tessel::wayland {
namespace {

void announced(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}

void withdrawn(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener{announced, withdrawn};

}  // namespace

std::optional<bool> compositorOffersLayerShell() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::nullopt;
  bool offered = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &offered);
  // The listener runs only while this round trip dispatches events; without it the flag would
  // still be false.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return std::nullopt;
  return offered;
}

}  // namespace tessel::wayland
