#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

namespace tessel::test {

// A QTemporaryDir that also goes when it holds names that are not UTF-8
// (QTemporaryDir removes by decoded names, which do not reach such files) and
// folders a test has closed to their owner (chmod 0, to show what a user
// meets there; only root could remove them as they are). Either would leave
// the folder behind.
class TemporaryFolder : public QTemporaryDir {
 public:
  using QTemporaryDir::QTemporaryDir;
  ~TemporaryFolder() {
    if (!isValid() || !autoRemove()) return;
    const std::filesystem::path root = QFile::encodeName(path()).toStdString();
    openToOwner(root);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  // Gives the owner back the rights to list and empty every folder below.
  static void openToOwner(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) openToOwner(it->path());
    }
  }
};

}  // namespace tessel::test
