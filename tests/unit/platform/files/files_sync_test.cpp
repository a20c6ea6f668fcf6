#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel::files {
namespace {

using testing::TempDir;
using testing::writeFile;

class FilesSync : public ::testing::Test {
 protected:
  // Opening a FIFO without a writer would hang: the alarm fails the test.
  void SetUp() override { alarm(30); }
  void TearDown() override { alarm(0); }

  TempDir dir;
};

// Every kind of item a copy can hold: files and folders are synced, the
// rest is left to its folder's own sync and never opened or followed.
TEST_F(FilesSync, ATreeWithEveryKindOfItemSyncsWithoutOpeningSpecialFiles) {
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "inner");
  writeFile(tree / "inner" / "a.txt", "a");
  ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "outside-pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "outside-pipe", tree / "link-to-pipe");
  fs::create_symlink("nowhere", tree / "dangling");
  for (const fs::path& item : {tree, tree / "inner" / "a.txt", tree / "pipe"}) {
    const Status synced = syncTree(item);
    EXPECT_TRUE(synced.ok()) << item << ": " << synced.error().description;
  }
  EXPECT_TRUE(syncFolder(tree).ok());
  EXPECT_TRUE(syncFileSystem(tree).ok());
}

TEST_F(FilesSync, FailuresCarryThePlatformErrorAndTheName) {
  const fs::path missing = dir / "gone";
  for (const Status& status : {syncTree(missing), syncFolder(missing), syncFileSystem(missing),
                               syncTree(missing, "shown")}) {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(status.error().path, missing.string());
  }
  EXPECT_EQ(syncTree(missing, "report.pdf").error().description,
            "“report.pdf” couldn’t be saved to the disk because it doesn’t exist.");
  writeFile(dir / "file", "x");
  EXPECT_EQ(syncFolder(dir / "file").error().code, std::errc::not_a_directory);
}

}  // namespace
}  // namespace tessel::files
