#pragma once

#include <optional>

namespace tessel::wayland {

// Asks the session's compositor ($WAYLAND_DISPLAY) on a connection of its
// own whether it advertises zwlr_layer_shell_v1. None when there is no
// compositor to ask. Made before the application object exists.
std::optional<bool> compositorOffersLayerShell();

}  // namespace tessel::wayland
