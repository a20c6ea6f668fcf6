#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

namespace tessel::test {

// A QTemporaryDir that also goes when it holds names that are not UTF-8:
// QTemporaryDir removes by decoded names, which do not reach such files, and
// would leave the folder behind.
class TemporaryFolder : public QTemporaryDir {
 public:
  using QTemporaryDir::QTemporaryDir;
  ~TemporaryFolder() {
    if (!isValid() || !autoRemove()) return;
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

}  // namespace tessel::test
