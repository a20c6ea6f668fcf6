#pragma once

#include <functional>

namespace tessel {

// Work that must not be cut short when the process is ended without being
// asked. Qt ends it itself when the display goes away (a session logging
// out, an X server or Wayland compositor that ends): its X11 plugin warns
// "The X11 connection broke…" and calls exit(1) from inside the event loop,
// its Wayland one warns "The Wayland connection broke…" (or "…experienced a
// fatal error") and calls _exit. Each warning runs `finish` at once; an
// exit() without one runs it among the exit handlers.
// While a FinishBeforeExit lives, either way out first runs its `finish`,
// once, on the thread that ends the process (another thread that ends it
// meanwhile waits for that run to be over): `finish` waits there for the
// work in flight (it must never wait for the event loop, which no longer
// runs). Its destruction, the program's own way out, disarms it.
//
// A bare exit() destroys static objects made before the construction after
// `finish` has run, and those made after it before: whatever `finish` uses
// must exist when this is made. One at a time.
class FinishBeforeExit {
 public:
  explicit FinishBeforeExit(std::function<void()> finish);
  ~FinishBeforeExit();

  FinishBeforeExit(const FinishBeforeExit&) = delete;
  FinishBeforeExit& operator=(const FinishBeforeExit&) = delete;
};

}  // namespace tessel
