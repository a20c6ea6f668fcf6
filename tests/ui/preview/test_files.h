#pragma once

// Small helpers for the window tests: files to preview in a private folder,
// and a way to run a check without root's power over permissions.

#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/temporary_folder.h"

namespace tessel::test {

namespace fs = std::filesystem;

inline fs::path write(const fs::path& path, const QByteArray& bytes) {
  QFile file(QFile::decodeName(path.c_str()));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path;
  EXPECT_EQ(file.write(bytes), bytes.size());
  return path;
}

inline fs::path tempPath(const QTemporaryDir& dir) {
  return fs::path(dir.path().toStdString());
}

// Root reads every folder regardless of its mode; a check of what a user sees
// in an unreadable folder runs as "nobody". Call only from inside EXPECT_EXIT.
inline void becomeNobody() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
}

// A death test's child runs the test again from its start, so it makes a
// temporary folder of its own, and never removes it: it ends in _exit(), as
// "nobody" besides. While this lives TMPDIR points into `dir`, so the child's
// folder is made inside this test's folder and is removed with it.
class ChildFoldersInside {
 public:
  explicit ChildFoldersInside(const QTemporaryDir& dir)
      : had_(qEnvironmentVariableIsSet("TMPDIR")), saved_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
  }
  ~ChildFoldersInside() {
    if (had_) {
      qputenv("TMPDIR", saved_);
    } else {
      qunsetenv("TMPDIR");
    }
  }
  ChildFoldersInside(const ChildFoldersInside&) = delete;
  ChildFoldersInside& operator=(const ChildFoldersInside&) = delete;

 private:
  bool had_;
  QByteArray saved_;
};

// Lets posted events (layout, resize) run.
inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace tessel::test
