/*
 * Covers reading folders, resolving paths and creating folders, on real items in a temporary
 * folder. The FilesList fixture sets up one item of each interesting kind, and its tests check the
 * listing, the folder flag and the errors. The resolving and creating tests build their own trees.
 * A recurring point is whether a link is followed: listing and isDirectory do not follow it,
 * resolving does.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/files.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel::files {
namespace {

using testing::TempDir;
using testing::writeFile;

class FilesList : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "folder");
    writeFile(dir / "file", "x");
    writeFile(dir / ".hidden", "x");
    // A link to a folder tells the two behaviours apart: following it would give true, looking at
    // the link itself gives false.
    fs::create_directory_symlink("folder", dir / "link-to-folder");
  }
  TempDir dir;
};

// Folders are read in no fixed order, so the children are reduced to name and flag and sorted by
// name before they are compared.
std::vector<std::pair<std::string, std::optional<bool>>> sorted(
    const std::vector<Child>& children) {
  std::vector<std::pair<std::string, std::optional<bool>>> out;
  for (const Child& child : children) out.emplace_back(child.path.filename(), child.isDirectory);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(FilesList, ListsChildrenWithTheirOwnFolderFlag) {
  Result<std::vector<Child>> all = contentsOfDirectory(dir.path(), false);
  ASSERT_TRUE(all.ok());
  using Row = std::pair<std::string, std::optional<bool>>;
  EXPECT_EQ(sorted(all.value()),
            (std::vector<Row>{
                {".hidden", false}, {"file", false}, {"folder", true}, {"link-to-folder", false}}));
  EXPECT_EQ(all.value().front().path.parent_path(), dir.path());

  // With true, names that begin with a dot are left out, so 3 of the 4 items remain.
  Result<std::vector<Child>> visible = contentsOfDirectory(dir.path(), true);
  ASSERT_TRUE(visible.ok());
  EXPECT_EQ(sorted(visible.value()).size(), 3u);
}

TEST_F(FilesList, AMissingOrNonFolderFails) {
  for (const auto& [name, code] : std::vector<std::pair<std::string, std::errc>>{
           {"missing", std::errc::no_such_file_or_directory},
           {"file", std::errc::not_a_directory}}) {
    Result<std::vector<Child>> listed = contentsOfDirectory(dir / name, false);
    ASSERT_FALSE(listed.ok()) << name;
    EXPECT_EQ(listed.error().code, code) << name;
    EXPECT_EQ(listed.error().path, (dir / name).string());
  }
  EXPECT_EQ(contentsOfDirectory(dir / "missing", false).error().description,
            "“missing” couldn’t be opened because it doesn’t exist.");
}

TEST_F(FilesList, IsDirectoryDoesNotFollowLinks) {
  EXPECT_EQ(isDirectory(dir / "folder"), true);
  EXPECT_EQ(isDirectory(dir / "file"), false);
  EXPECT_EQ(isDirectory(dir / "link-to-folder"), false);
  // A trailing slash makes even lstat follow a link, so false is possible only if the slash is
  // dropped before the lookup.
  EXPECT_EQ(isDirectory((dir / "link-to-folder").string() + "/"), false);
  // A missing item is neither true nor false but an empty optional; readIsDirectory gives the
  // reason.
  EXPECT_EQ(isDirectory(dir / "missing"), std::nullopt);
  EXPECT_EQ(readIsDirectory(dir / "missing").error().code, std::errc::no_such_file_or_directory);
}

TEST(FilesResolve, ResolvesLinksAndDotsOfTheExistingPart) {
  TempDir dir;
  // mkdtemp's folder may itself lie behind a link (/tmp on some systems).
  const std::string root = resolvedStandardPath(dir.path()).string();
  fs::create_directories(dir / "real" / "sub");
  fs::create_directory_symlink("real", dir / "rel");
  fs::create_directory_symlink(dir / "real" / "sub", dir / "abs");
  // Its target passes through another link, so resolving takes two steps: chain to rel/sub, then
  // rel to real.
  fs::create_directory_symlink("rel/sub", dir / "chain");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  struct Case {
    std::string input, expected;
  };
  // Links are resolved before ".." is applied: abs/../sub becomes real/sub/../sub and so real/sub,
  // where working on the text alone would give sub in the root. Parts that don't exist are tidied
  // as text: rel/missing/../x/./y gives real/x/y.
  const std::vector<Case> cases = {
      {dir.path().string() + "/rel", root + "/real"},
      {dir.path().string() + "/rel/./sub/..", root + "/real"},
      {dir.path().string() + "/abs", root + "/real/sub"},
      {dir.path().string() + "/chain/", root + "/real/sub"},
      {dir.path().string() + "/abs/../sub", root + "/real/sub"},  // ".." of the resolved folder
      {dir.path().string() + "/rel/missing/../x/./y", root + "/real/x/y"},
      {dir.path().string() + "/loop-a/file",
       root + "/loop-a/file"},  // a loop stops, it does not spin
      {"/", "/"},
      {"/..", "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolvedStandardPath(c.input).string(), c.expected) << c.input;
}

TEST(FilesCreate, MakesMissingParentsPrivateAndAcceptsExistingFolders) {
  TempDir dir;
  // A fixed umask makes the result independent of the user's own. A plain 0777 would come out as
  // 0755 under it, so the 0700 expected below shows that the mode was asked for.
  const mode_t old = umask(022);
  const Status made = createDirectories(dir / "a" / "b" / "c");
  // Restored before the first ASSERT, which could leave the test early and pass the changed umask
  // on to later tests.
  umask(old);
  ASSERT_TRUE(made.ok());
  for (const char* path : {"a", "a/b", "a/b/c"}) {
    struct stat st;
    ASSERT_EQ(stat((dir / path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
  }
  EXPECT_TRUE(createDirectories(dir / "a" / "b").ok());
  writeFile(dir / "file", "x");
  const Status onFile = createDirectories(dir / "file");
  ASSERT_FALSE(onFile.ok());
  EXPECT_EQ(onFile.error().code, std::errc::file_exists);
  // Here a file stands where a parent folder is needed, which gives a different code from a file
  // at the target itself.
  EXPECT_EQ(createDirectories(dir / "file" / "below").error().code, std::errc::not_a_directory);

  EXPECT_TRUE(createDirectory(dir / "single").ok());
  // Unlike createDirectories, this makes a single folder: an existing one is an error, and so is a
  // missing parent.
  EXPECT_EQ(createDirectory(dir / "single").error().code, std::errc::file_exists);
  EXPECT_EQ(createDirectory(dir / "no" / "parent").error().code,
            std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace tessel::files
