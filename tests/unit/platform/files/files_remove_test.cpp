/*
 * Checks removeItem on a real directory tree: what it deletes, what it must leave alone and which
 * error it reports. Each test starts from a fresh tree whose links lead into a sibling folder, and
 * the tests that remove something then read a file there to see that no link was followed. The
 * permission cases call removeItem inside runUnprivileged, because root ignores file modes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel::files {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class FilesRemove : public ::testing::Test {
 protected:
  // tree/ with a file, a FIFO, a nested folder, and links into `outside`.
  void SetUp() override {
    fs::create_directories(outside / "kept");
    writeFile(outside / "kept" / "precious", "do not delete");
    fs::create_directories(tree / "a" / "b");
    writeFile(tree / "a" / "b" / "f", "x");
    mkfifo((tree / "a" / "pipe").c_str(), 0600);
    fs::create_directory_symlink(outside / "kept", tree / "a" / "to-outside");
    fs::create_directory_symlink(outside, tree / "to-outside-root");
  }
  void expectOutsideIntact() {
    EXPECT_EQ(readFile(outside / "kept" / "precious"), "do not delete");
  }

  TempDir dir;
  // Both paths are built from dir, so dir has to be declared before them.
  fs::path tree = dir / "tree";
  fs::path outside = dir / "outside";
};

TEST_F(FilesRemove, RemovesTheTreeButNothingALinkPointsAt) {
  ASSERT_TRUE(removeItem(tree).ok());
  // symlink_status looks at the path itself, so even a leftover link with a missing target would
  // count as still existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  expectOutsideIntact();
}

TEST_F(FilesRemove, ALinkGivenItselfIsRemovedAsALink) {
  ASSERT_TRUE(removeItem(tree / "a" / "to-outside").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "a" / "to-outside")));
  expectOutsideIntact();
  // and with a trailing slash, which would make lstat() follow it
  ASSERT_TRUE(removeItem((tree / "to-outside-root").string() + "/").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "to-outside-root")));
  expectOutsideIntact();
}

TEST_F(FilesRemove, RemovesReadOnlyFoldersTheUserOwns) {
  // The inner folder comes first: once its parent has mode 0000, a user other than root can no
  // longer reach it.
  chmod((tree / "a" / "b").c_str(), 0500);
  chmod((tree / "a").c_str(), 0000);
  // As root, this hands over all of dir, so the child owns the locked folders and may change their
  // modes, and can also unlink tree from its parent.
  const std::string result = testing::runUnprivileged(dir.path(), [&] {
    const Status status = removeItem(tree);
    return status.ok() ? std::string("removed") : status.error().description;
  });
  EXPECT_EQ(result, "removed");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  expectOutsideIntact();
}

TEST_F(FilesRemove, AnUndeletableItemIsNamedAndTheRestStays) {
  // A folder of someone else's (root's) that the user may not write in.
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  // Only this empty folder is handed to the child, so tree keeps root as its owner.
  fs::create_directory(dir / "mine");
  const std::string result = testing::runUnprivileged(dir / "mine", [&] {
    const Status status = removeItem(tree);
    return status.ok()
               ? std::string("removed")
               : std::to_string(status.error().code.value()) + "|" + status.error().description;
  });
  // The text before the bar is the error number. The text "removed" has no bar, so it is compared
  // whole and fails here.
  EXPECT_EQ(result.substr(0, result.find('|')), std::to_string(EACCES));
  EXPECT_NE(result.find("couldn’t be removed because you don’t have permission to access it."),
            std::string::npos);
  EXPECT_TRUE(fs::exists(tree));
}

TEST_F(FilesRemove, AVanishedItemFails) {
  const Status status = removeItem(dir / "1700000000000000-GONE");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(status.error().description,
            "“1700000000000000-GONE” couldn’t be removed because it doesn’t exist.");
  // The optional second argument replaces the path's last part in the message: photo.jpg is named,
  // not container.
  const Status named = removeItem(dir / "container", "photo.jpg");
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error().description, "“photo.jpg” couldn’t be removed because it doesn’t exist.");
}

}  // namespace
}  // namespace tessel::files
