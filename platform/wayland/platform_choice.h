#pragma once

// Which of Qt's platforms the program asks for, decided once before the
// application object exists. Pure rules, so that every case is testable
// without a compositor; the caller asks the compositor what it offers.

#include <optional>
#include <string>

namespace tessel {

struct SessionFacts {
  std::optional<std::string> qtPlatform;  // QT_QPA_PLATFORM, when set and not empty
  std::string sessionType;                // XDG_SESSION_TYPE
  std::string waylandDisplay;             // WAYLAND_DISPLAY
  bool waylandBuilt = false;              // this build has the native Wayland side
  // Whether the compositor advertises zwlr_layer_shell_v1; none when it was
  // not asked (not a Wayland session, or no Wayland side built) or could not
  // be reached.
  std::optional<bool> layerShell;
  // Whether Tessel's GNOME Shell extension runs; none when it was not asked
  // (a compositor with the layer shell, no Wayland side built) or the
  // session bus could not be reached.
  std::optional<bool> shellExtension;
  bool x11DisplayNamed = true;  // DISPLAY is set: an X server (XWayland) may be reached
};

struct PlatformChoice {
  // The value to put in QT_QPA_PLATFORM; none: leave it as it is.
  std::optional<std::string> qtPlatform;
  bool nativeWayland = false;  // the panel is a layer surface
  std::string reason;          // one line for --verbose
  bool gnomeShell = false;     // native, placed and served by the Shell's extension
  // Why the program cannot run at all, in its own words: none when it can.
  std::optional<std::string> cannotRun = std::nullopt;
};

// Whether the facts describe a Wayland session, whose compositor is worth asking.
bool isWaylandSession(const SessionFacts& facts);

// Whether a compositor without the layer shell is worth asking about the
// GNOME Shell extension.
bool mayUseShellExtension(const SessionFacts& facts);

PlatformChoice choosePlatform(const SessionFacts& facts);

}  // namespace tessel
