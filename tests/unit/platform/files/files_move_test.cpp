/*
 * Checks that moving an item keeps its content and does not replace what already has the target's
 * name. The FilesMove tests run once for each way of moving, through a function pointer in the
 * parameter, so both must meet the same expectations. The fixture creates a file, a folder and a
 * link afresh for each test. A last test checks which name the error message shows.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel::files {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Both the renameat2 path and the fallback for file systems without its
// no-replace flag must keep every existing item.
struct MoveCase {
  const char* label;
  // A plain function pointer is enough, as the lambdas below capture nothing and convert to it.
  Status (*move)(const fs::path&, const fs::path&);
};
void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.label;
}

class FilesMove : public ::testing::TestWithParam<MoveCase> {
 protected:
  // A file, a folder with content and a link, each to be moved.
  void SetUp() override {
    writeFile(dir / "file", "moving file");
    fs::create_directory(dir / "folder");
    writeFile(dir / "folder" / "inside", "moving folder");
    fs::create_symlink("folder", dir / "link");
  }
  // Compares contents and the link's text, so that a source emptied or replaced by a failed move
  // is noticed too.
  void expectSourcesIntact() {
    EXPECT_EQ(readFile(dir / "file"), "moving file");
    EXPECT_EQ(readFile(dir / "folder" / "inside"), "moving folder");
    EXPECT_EQ(fs::read_symlink(dir / "link"), "folder");
  }
  TempDir dir;
};

TEST_P(FilesMove, MovesToAFreeName) {
  for (const char* name : {"file", "folder", "link"}) {
    ASSERT_TRUE(GetParam().move(dir / name, dir / (std::string(name) + "-moved")).ok()) << name;
    // Must not follow links: when the link's turn comes, its target "folder" has already been
    // moved, so a check that follows it would report it gone even if it were still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
  EXPECT_EQ(readFile(dir / "file-moved"), "moving file");
  EXPECT_EQ(readFile(dir / "folder-moved" / "inside"), "moving folder");
  // The link's text moves unchanged and still says "folder", although that folder is now called
  // "folder-moved".
  EXPECT_EQ(fs::read_symlink(dir / "link-moved"), "folder");
}

TEST_P(FilesMove, NeverReplacesAnExistingItem) {
  writeFile(dir / "existing-file", "keep me");
  fs::create_directory(dir / "empty-folder");  // plain rename() would replace this one
  fs::create_directory(dir / "full-folder");
  writeFile(dir / "full-folder" / "kept", "keep me too");
  for (const char* source : {"file", "folder", "link"}) {
    for (const char* target : {"existing-file", "empty-folder", "full-folder"}) {
      // Tries 9 pairs on the same items, so a move that wrongly succeeded would also spoil the
      // pairs after it; the ASSERT stops at the first. The error's path is the target, the item in
      // the way, and not the source.
      const Status status = GetParam().move(dir / source, dir / target);
      ASSERT_FALSE(status.ok()) << source << " onto " << target;
      EXPECT_EQ(status.error().code, std::errc::file_exists) << source << " onto " << target;
      EXPECT_EQ(status.error().path, (dir / target).string());
    }
  }
  expectSourcesIntact();
  EXPECT_EQ(readFile(dir / "existing-file"), "keep me");
  EXPECT_TRUE(testing::namesIn(dir / "empty-folder").empty());
  EXPECT_EQ(readFile(dir / "full-folder" / "kept"), "keep me too");
}

// A fallback may reserve the target's name before it moves, and a missing source must not leave
// such an item behind.
TEST_P(FilesMove, AMissingSourceFailsAndLeavesNoPlaceholder) {
  const Status status = GetParam().move(dir / "missing", dir / "target");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "target")));
}

// The fallback is called directly, so it is tested even where the file system supports the
// no-replace flag.
INSTANTIATE_TEST_SUITE_P(
    Paths, FilesMove,
    ::testing::Values(MoveCase{"renameat2",
                               [](const fs::path& a, const fs::path& b) { return moveItem(a, b); }},
                      MoveCase{"fallback",
                               [](const fs::path& a, const fs::path& b) {
                                 // The third argument is the name for error messages, taken from
                                 // the destination as the last test expects of moveItem.
                                 return detail::moveWithoutRenameFlag(a, b, detail::displayName(b));
                               }}),
    [](const auto& info) { return std::string(info.param.label); });

// The source has an internal name that would mean nothing in a message, so the sentence must name
// report.pdf, the destination.
TEST(FilesMoveErrors, DescribeTheDestinationName) {
  TempDir dir;
  writeFile(dir / ".tessel-staging", "x");
  writeFile(dir / "report.pdf", "y");
  const Status status = moveItem(dir / ".tessel-staging", dir / "report.pdf");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().description,
            "“report.pdf” couldn’t be moved because an item with the same name already exists.");
}

}  // namespace
}  // namespace tessel::files
