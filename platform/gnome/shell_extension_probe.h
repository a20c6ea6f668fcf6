#pragma once

#include <optional>

namespace tessel::gnome {

// The session bus name Tessel's GNOME Shell extension owns while it runs,
// and the extension's UUID, for the hint that turns it on.
inline constexpr char kShellExtensionBusName[] = "org.tessel.Shell";
inline constexpr char kShellExtensionUuid[] = "tessel@tessel.org";

// Whether the extension runs in the session's GNOME Shell, asked on a
// session-bus connection of its own, before the application object exists.
// None when the bus cannot be reached.
std::optional<bool> shellExtensionRunning();

}  // namespace tessel::gnome
