#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tessel {

// A shelf this `tessel` starts apart from itself, as a desktop launcher
// would start a program: in a session of its own, with no terminal, its
// standard streams on /dev/null (stderr kept when `verbose`, which asks for
// what goes there), in the root folder. It outlives the `tessel` that
// started it and the shell that ran that one.
class DetachedShelf {
 public:
  // Starts the program anew (/proc/self/exe, named `program`) with no
  // paths; it takes the single-instance lock itself, so the caller must not
  // hold it. The system's words when it cannot be started.
  std::optional<std::string> start(const char* program, bool verbose);

  // Whether one was started and has not been seen to end.
  bool running() const { return pid_ > 0; }

  // When the started shelf has ended: its exit status (128 + the signal
  // when killed). None while it runs or when none was started.
  std::optional<int> ended();

  // How many were started.
  int starts() const { return starts_; }

 private:
  pid_t pid_ = -1;
  int starts_ = 0;
};

}  // namespace tessel
