#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace tessel::test {

// Without XDG_RUNTIME_DIR (as under CTest) Qt makes /tmp/runtime-$USER, shares
// it between all tests and leaves it behind. While this lives the variable
// names a folder of this process's own, removed at the end; keep it alive
// longer than the application object. A death test's child inherits the
// variable and so uses the same folder. Nothing changes where it is set.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    dir_ = std::make_unique<QTemporaryDir>();  // mode 0700, as Qt requires
    if (dir_->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_->path()));
  }
  ~PrivateRuntimeDir() {
    if (dir_) qunsetenv("XDG_RUNTIME_DIR");
  }
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace tessel::test
