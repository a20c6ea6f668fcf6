#pragma once

// A private X server for one test process, and the programs the tests run
// on it. Everything started here is stopped by its PID when the process
// ends, and dies with the process if the test crashes (parent-death signal).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tessel::testing {

// Starts a program with the test's environment; its PID. Throws on failure.
pid_t spawnProgram(const std::vector<std::string>& argv, bool quiet = true);
// Runs a program to its end; its exit status, or -1 if it did not exit normally.
int runProgram(const std::vector<std::string>& argv);
// Stops a program started by spawnProgram: SIGTERM, then SIGKILL after a grace period.
void stopProgram(pid_t pid);

// Starts Xvfb on a free display number and sets DISPLAY to it.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Spins the Qt event loop (blocking in between, as the program's loop
// does) until the condition holds or the time is up; whether it held.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 3000);
// Spins the Qt event loop for a while.
void spinFor(int ms);

}  // namespace tessel::testing
