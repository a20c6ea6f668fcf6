#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

fs::path makeContainer(const fs::path& store, const std::string& name,
                       const std::string& child = "item") {
  fs::create_directories(store / name);
  if (!child.empty()) writeFile(store / name / child, name);
  return store / name;
}

TEST_F(ShelfStoreTest, AMissingStoreIsCreatedPrivateAndEmpty) {
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok()) << listed.error().description;
  EXPECT_TRUE(listed.value().empty());
  for (const fs::path& folder : {store, store.parent_path()}) {
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << folder;
  }
}

TEST_F(ShelfStoreTest, ListsContainersInNameOrderAndSkipsWhatIsNoItem) {
  const std::string a = "1700000000000000-AAAAAAAA-0000-4000-8000-000000000000";
  const std::string b = "1700000000000000-BBBBBBBB-0000-4000-8000-000000000000";
  const std::string older = "1600000000000000-FFFFFFFF-0000-4000-8000-000000000000";
  const std::string newer = "1800000000000000-00000000-0000-4000-8000-000000000000";
  for (const std::string& name : {newer, b, older, a}) makeContainer(store, name);
  makeContainer(store, ".1500000000000000-HIDDEN");       // staging folder, complete or not
  writeFile(store / "1650000000000000-stray-file", "x");  // not a folder
  makeContainer(store, "1650000000000001-empty", "");     // an empty container
  makeContainer(store, "1750000000000000-only-hidden", ".DS_Store");
  const fs::path two = makeContainer(store, "1760000000000000-two", "first");
  writeFile(two / "second", "x");

  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> containers;
  for (const ShelfEntry& entry : listed.value()) containers.push_back(entry.container().filename());
  EXPECT_EQ(containers, (std::vector<std::string>{older, a, b, "1750000000000000-only-hidden",
                                                  "1760000000000000-two", newer}));
  EXPECT_EQ(listed.value()[0].file(), store / older / "item");
  EXPECT_EQ(listed.value()[3].file().filename(), ".DS_Store");
  const std::string chosen = listed.value()[4].file().filename();
  EXPECT_TRUE(chosen == "first" || chosen == "second") << chosen;
  // Nothing that is not an item was touched.
  EXPECT_TRUE(fs::exists(store / "1650000000000000-stray-file"));
  EXPECT_TRUE(fs::exists(store / "1650000000000001-empty"));
}

TEST_F(ShelfStoreTest, NamesCompareByteWiseNotByLocale) {
  // 'B' (0x42) < 'a' (0x61) < 'é' (0xC3 0xA9): byte order, no case folding.
  for (const char* name : {"é", "a", "B", "10", "9"}) makeContainer(store, name);
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> containers;
  for (const ShelfEntry& entry : listed.value()) containers.push_back(entry.container().filename());
  EXPECT_EQ(containers, (std::vector<std::string>{"10", "9", "B", "a", "é"}));
}

TEST_F(ShelfStoreTest, AnUnreadableContainerFailsTheWholeListing) {
  makeContainer(store, "1700000000000000-good");
  const fs::path bad = makeContainer(store, "1700000000000001-locked");
  chmod(bad.c_str(), 0000);
  const std::string result = testing::runUnprivileged(dir.path(), [&] {
    Result<std::vector<ShelfEntry>> listed = storage.entries();
    return listed.ok() ? "listed " + std::to_string(listed.value().size())
                       : std::to_string(listed.error().code.value()) + "|" + listed.error().path;
  });
  EXPECT_EQ(result, std::to_string(EACCES) + "|" + bad.string());
}

// A large store is read by several threads at once: what they find, and
// which failure is reported, must be what one reader going in order finds.
TEST_F(ShelfStoreTest, ALargeStoreListsInOrderAndFailsAtItsFirstFailure) {
  std::vector<std::string> expected;
  for (int i = 0; i < 700; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%016d-%04d", 1700000000 + i * 7919 % 700, i);
    switch (i % 50) {
      case 3:
        writeFile(store / name, "x");  // a stray file
        break;
      case 5:
        makeContainer(store, std::string(".") + name);  // a staging folder
        break;
      case 8:
        makeContainer(store, name, "");  // empty
        break;
      case 13:
        fs::create_directory_symlink(store / ("1700000000000000-0000"), store / name);
        break;
      default:
        makeContainer(store, name, std::string("item ") + name);
        expected.push_back(name);
    }
  }
  std::sort(expected.begin(), expected.end());
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok()) << listed.error().description;
  std::vector<std::string> containers;
  for (const ShelfEntry& entry : listed.value()) {
    containers.push_back(entry.container().filename());
    EXPECT_EQ(entry.file(), entry.container() / ("item " + containers.back()));
    EXPECT_EQ(entry.container(), store / containers.back());
  }
  EXPECT_EQ(containers, expected);

  // Two containers that cannot be read, far apart: the earlier one is named.
  const fs::path first = store / expected[100];
  const fs::path second = store / expected[600];
  chmod(second.c_str(), 0000);
  chmod(first.c_str(), 0000);
  const std::string result = testing::runUnprivileged(dir.path(), [&] {
    Result<std::vector<ShelfEntry>> again = storage.entries();
    return again.ok() ? "listed " + std::to_string(again.value().size())
                      : std::to_string(again.error().code.value()) + "|" + again.error().path;
  });
  EXPECT_EQ(result, std::to_string(EACCES) + "|" + first.string());
}

TEST_F(ShelfStoreTest, IsFolderReadsTheDisk) {
  const fs::path container = makeContainer(store, "1700000000000000-x", "");
  fs::create_directory(container / "folder");
  writeFile(container / "file", "x");
  fs::create_directory_symlink("folder", container / "link");
  EXPECT_TRUE(ShelfEntry(container, container / "folder").isFolder());
  EXPECT_FALSE(ShelfEntry(container, container / "file").isFolder());
  EXPECT_FALSE(ShelfEntry(container, container / "link").isFolder());
  fs::remove(container / "folder");
  EXPECT_FALSE(ShelfEntry(container, container / "folder").isFolder());
}

TEST_F(ShelfStoreTest, RemoveDeletesTheWholeContainerOnly) {
  writeFile(dir / "keep", "k");
  writeFile(dir / "drop", "d");
  Result<ShelfEntry> keep = storage.insert(dir / "keep");
  Result<ShelfEntry> drop = storage.insert(dir / "drop");
  ASSERT_TRUE(keep.ok() && drop.ok());
  ASSERT_TRUE(storage.remove(drop.value()).ok());
  EXPECT_EQ(storeNames(), std::vector<std::string>{keep.value().container().filename()});
  EXPECT_EQ(testing::readFile(keep.value().file()), "k");

  const Status again = storage.remove(drop.value());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(again.error().description, "“drop” couldn’t be removed because it doesn’t exist.");
}

// The environment is process-wide: restore it whatever the test does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ShelfStorageStandard, FollowsTheXdgDataHome) {
  struct Case {
    const char* dataHome;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"/data/home", "/data/home/Tessel/Items"},
      {nullptr, "/nonexistent-home/.local/share/Tessel/Items"},
      {"", "/nonexistent-home/.local/share/Tessel/Items"},
      {"relative/dir", "/nonexistent-home/.local/share/Tessel/Items"},  // invalid, ignored
  };
  ScopedEnv home("HOME", "/nonexistent-home");
  for (const Case& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(ShelfStorage::standard().directory(), c.expected)
        << (c.dataHome ? c.dataHome : "(unset)");
  }
  EXPECT_FALSE(fs::exists("/nonexistent-home"));
}

}  // namespace
}  // namespace tessel
