#pragma once

// Where the pointer is, found on Wayland, where no client may ask: a
// transparent layer surface over the whole screen, above bars and panels,
// maps for a moment; the compositor tells it where the pointer enters it,
// and it goes. It takes no click: it is gone within a few frames.

#include <QPointF>
#include <functional>
#include <optional>

namespace tessel::wayland {

class LayerShell;

// Calls `found` once, on the main thread: with the pointer's position, or
// with none when the compositor did not say within a moment.
void findPointer(LayerShell& shell, std::function<void(std::optional<QPointF>)> found);

}  // namespace tessel::wayland
