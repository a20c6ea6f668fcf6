#pragma once

#include <string>
#include <sys/types.h>

namespace tessel::testing_x11 {

// An Xvfb of this process's own, on a display number it picks itself
// (-displayfd). It is stopped by its PID in the destructor, and dies with
// this process if that is killed first.
class PrivateXvfb {
 public:
  PrivateXvfb() = default;
  ~PrivateXvfb();
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  // False (with `error` set) when the server did not come up in 10 s.
  bool start(std::string& error);
  void stop();

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace tessel::testing_x11
