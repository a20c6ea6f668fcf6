#pragma once

#include <functional>

namespace tessel {

// The program's one way to ask to quit, whoever asks (menu, quit key,
// signal, session manager). The controller installs the handler that
// decides whether to end now or later; with none installed a request
// quits the event loop at once.
void setQuitHandler(std::function<void()> handler);
void postQuitRequest();

}  // namespace tessel
