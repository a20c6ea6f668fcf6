#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files/files.h"
#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

constexpr const char* kUuid = "0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D";

fs::path makeContainer(const fs::path& store, const std::string& name,
                       const std::string& child = "item") {
  fs::create_directories(store / name);
  // An empty child name leaves the container empty. Otherwise the child holds the container's name
  // as its content.
  if (!child.empty()) writeFile(store / name / child, name);
  return store / name;
}

TEST_F(ShelfStoreTest, AMissingStoreIsCreatedPrivateAndEmpty) {
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok()) << listed.error().description;
  EXPECT_TRUE(listed.value().empty());
  // entries() has to make both folders, so both are checked.
  for (const fs::path& folder : {store, store.parent_path()}) {
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // 0077 picks out the rights of group and others: mode 0700 leaves 0, while 0755 would leave
    // 055.
    EXPECT_EQ(st.st_mode & 0077, 0u) << folder;
  }
}

TEST_F(ShelfStoreTest, ListsContainersInNameOrderAndSkipsWhatIsNoItem) {
  const std::string a = "1700000000000000-AAAAAAAA-0000-4000-8000-000000000000";
  const std::string b = "1700000000000000-BBBBBBBB-0000-4000-8000-000000000000";
  const std::string older = "1600000000000000-FFFFFFFF-0000-4000-8000-000000000000";
  const std::string newer = "1800000000000000-00000000-0000-4000-8000-000000000000";
  const std::string onlyHidden = std::string("1750000000000000-") + kUuid;
  const std::string two = std::string("1760000000000000-") + kUuid;
  for (const std::string& name : {newer, b, older, a}) makeContainer(store, name);
  makeContainer(store, std::string(".1500000000000000-") + kUuid);  // staging, complete or not
  const std::string strayFile = std::string("1650000000000000-") + kUuid;
  writeFile(store / strayFile, "x");  // not a folder
  const std::string empty = std::string("1650000000000001-") + kUuid;
  makeContainer(store, empty, "");  // an empty container
  makeContainer(store, onlyHidden, ".DS_Store");
  writeFile(makeContainer(store, two, "first") / "second", "x");

  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> containers;
  for (const ShelfEntry& entry : listed.value()) containers.push_back(entry.container().filename());
  EXPECT_EQ(containers, (std::vector<std::string>{older, a, b, onlyHidden, two, newer}));
  EXPECT_EQ(listed.value()[0].file(), store / older / "item");
  EXPECT_EQ(listed.value()[3].file().filename(), ".DS_Store");
  const std::string chosen = listed.value()[4].file().filename();
  EXPECT_TRUE(chosen == "first" || chosen == "second") << chosen;
  // Nothing that is not an item was touched.
  EXPECT_TRUE(fs::exists(store / strayFile));
  EXPECT_TRUE(fs::exists(store / empty));
}

// Every name adds have given a container, in every version: the stamp in
// microseconds as decimal digits, "-", the UUID in upper case.
const std::vector<std::string>& containerNames() {
  static const std::vector<std::string> names = {
      std::string("0-") + kUuid,  // a clock before 1970
      std::string("1-") + kUuid,
      std::string("315532800000000-") + kUuid,  // a clock in 1980: 15 digits
      std::string("1700000000000000-") + kUuid,
      std::string("18446744073709551615-") + kUuid,  // the largest stamp
      "1700000000000001-00000000-0000-0000-0000-000000000000",
      "1700000000000002-FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
  };
  return names;
}

// Folders that no add made: the user's, another program's, near misses.
const std::vector<std::string>& otherNames() {
  static const std::vector<std::string> names = {
      "userdocs",
      "foreigndir",
      "Items",
      "1700000000000000",
      "1700000000000000-",
      "1700000000000000-item",
      std::string("-") + kUuid,
      std::string("01700000000000000-") + kUuid,  // a leading zero
      std::string("00-") + kUuid,
      std::string("184467440737095516150-") + kUuid,  // 21 digits
      std::string("17000000000000x0-") + kUuid,
      std::string(" 1700000000000000-") + kUuid,
      "1700000000000000-0d9b3a4c-5e6f-4a1b-8c2d-3e4f5a6b7c8d",  // lower case
      "1700000000000000-0D9B3A4C5E6F-4A1B-8C2D-3E4F5A6B7C8D",   // a dash missing
      "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8",   // a digit short
      "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8G",
      std::string("1700000000000000-") + kUuid + "0",
      std::string("1700000000000000-") + kUuid + ".old",
  };
  return names;
}

// Only containers are items: any other folder in the store (a stray
// "userdocs/thesis.txt") is not listed and not touched, in a small store and
// in a large one, which several threads read.
TEST_F(ShelfStoreTest, OnlyFoldersNamedAsContainersAreItems) {
  for (const int more : {0, 400}) {
    SCOPED_TRACE(more == 0 ? "a small store" : "a large store");
    fs::remove_all(store);
    std::vector<std::string> expected = containerNames();
    std::vector<std::string> others = otherNames();
    for (int i = 0; i < more; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "17000000000%05d-%08X-0000-4000-8000-000000000000", i, i);
      expected.push_back(name);
      others.push_back("folder " + std::to_string(i));
    }
    for (const std::string& name : expected) makeContainer(store, name, "thesis.txt");
    for (const std::string& name : others) makeContainer(store, name, "thesis.txt");
    std::sort(expected.begin(), expected.end());

    Result<std::vector<ShelfEntry>> listed = storage.entries();
    ASSERT_TRUE(listed.ok()) << listed.error().description;
    std::vector<std::string> names;
    for (const ShelfEntry& entry : listed.value()) names.push_back(entry.container().filename());
    EXPECT_EQ(names, expected);
    for (const std::string& name : others) {
      EXPECT_TRUE(fs::exists(store / name / "thesis.txt")) << name;
    }
    storage.removeInterruptedCopies();
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(store / name)) << name;
  }
}

TEST_F(ShelfStoreTest, NamesCompareByteWiseNotAsNumbers) {
  // Stamps of different lengths (a clock set far back) sort as bytes; the
  // 16-digit stamps of this century make that the order of adding.
  const std::string u = std::string("-") + kUuid;
  for (const std::string stamp : {"9", "10", "0", "1700000000000000"}) {
    makeContainer(store, stamp + u);
  }
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> containers;
  for (const ShelfEntry& entry : listed.value()) containers.push_back(entry.container().filename());
  EXPECT_EQ(containers,
            (std::vector<std::string>{"0" + u, "10" + u, "1700000000000000" + u, "9" + u}));
}

// One container that cannot be read (another user's after a run as root,
// a mode of 0) costs that item alone: the others are listed, and the
// failure names the container, as the file layer describes it.
TEST_F(ShelfStoreTest, AnUnreadableContainerIsOneFailureAndTheOthersAreListed) {
  const std::string names[] = {
      std::string("1700000000000000-") + kUuid, std::string("1700000000000001-") + kUuid,
      std::string("1700000000000002-") + kUuid, std::string("1700000000000003-") + kUuid};
  for (const std::string& name : names) makeContainer(store, name);
  const fs::path bad = store / names[1];
  chmod(bad.c_str(), 0000);
  const std::string result = testing::runUnprivileged(dir.path(), [&] {
    Result<ShelfListing> listed = storage.list();
    if (!listed) return "failed " + listed.error().path;
    std::string seen;
    for (const ShelfEntry& entry : listed.value().entries)
      seen += entry.container().filename().string() + "/" + entry.file().filename().string() + " ";
    for (const PlatformError& error : listed.value().unreadable) {
      const auto described = files::contentsOfDirectory(error.path, false);
      seen += "| " + std::to_string(error.code.value()) + " " + error.path +
              (!described && described.error() == error ? " as described" : " otherwise");
    }
    return seen;
  });
  EXPECT_EQ(result, names[0] + "/item " + names[2] + "/item " + names[3] + "/item | " +
                        std::to_string(EACCES) + " " + bad.string() + " as described");
}

TEST_F(ShelfStoreTest, AnUnreadableContainerFailsTheWholeListingOfEntries) {
  makeContainer(store, std::string("1700000000000000-") + kUuid);
  const fs::path bad = makeContainer(store, std::string("1700000000000001-") + kUuid);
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
    char name[64];
    std::snprintf(name, sizeof name, "%lld-%08X-0000-4000-8000-000000000000",
                  1700000000000000LL + i * 7919 % 700, i);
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
        fs::create_directory_symlink(store / "1700000000000000-gone", store / name);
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

  // The same store as list() sees it: both named in order, the rest listed.
  const std::string all = testing::runUnprivileged(dir.path(), [&] {
    Result<ShelfListing> again = storage.list();
    if (!again) return "failed " + again.error().path;
    std::string seen = std::to_string(again.value().entries.size());
    for (const PlatformError& error : again.value().unreadable) seen += "|" + error.path;
    return seen;
  });
  EXPECT_EQ(all,
            std::to_string(expected.size() - 2) + "|" + first.string() + "|" + second.string());
}

TEST_F(ShelfStoreTest, IsFolderReadsTheDisk) {
  const fs::path container = makeContainer(store, "1700000000000000-x", "");
  fs::create_directory(container / "folder");
  writeFile(container / "file", "x");
  // The target is relative and resolves inside the container. The link does lead to a folder, but
  // isFolder() judges the link itself.
  fs::create_directory_symlink("folder", container / "link");
  EXPECT_TRUE(ShelfEntry(container, container / "folder").isFolder());
  EXPECT_FALSE(ShelfEntry(container, container / "file").isFolder());
  EXPECT_FALSE(ShelfEntry(container, container / "link").isFolder());
  // A path that no longer exists counts as no folder rather than as an error.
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

// Only a container of this store is ever deleted: an entry that names
// anything else (a folder of the user's in the store, a container elsewhere)
// is refused and nothing is touched.
TEST_F(ShelfStoreTest, RemoveDeletesNothingButTheStoresOwnContainers) {
  const std::string name = std::string("1700000000000000-") + kUuid;
  fs::create_directories(store);
  const std::vector<fs::path> containers = {
      store / "userdocs",
      store / "Items",
      store / (name + ".old"),
      dir / "elsewhere" / name,                     // a container's name, not in the store
      store / name / name,                          // inside a container
      store.parent_path() / name,                   // beside the store
      store / ".." / "Items" / name / ".." / name,  // not the store's own spelling
  };
  for (const fs::path& container : containers) {
    SCOPED_TRACE(container.string());
    fs::create_directories(container);
    writeFile(container / "thesis.txt", "mine");
    const Status removed = storage.remove(ShelfEntry(container, container / "thesis.txt"));
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().code, std::errc::operation_not_permitted);
    EXPECT_EQ(removed.error().path, container.string());
    EXPECT_EQ(testing::readFile(container / "thesis.txt"), "mine");
  }
}

// The environment is process-wide: restore it whatever the test does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string, because the pointer from getenv() need not survive
    // the setenv() below.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // A variable that was unset before is unset again, not left as an empty one.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name has to outlive the object; the callers here pass
  // literals.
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
  // Stays in force for the whole loop, while XDG_DATA_HOME is set and restored once per case.
  ScopedEnv home("HOME", "/nonexistent-home");
  for (const Case& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(ShelfStorage::standard().directory(), c.expected)
        << (c.dataHome ? c.dataHome : "(unset)");
  }
  // Asking for the standard store only works out a path and creates nothing.
  EXPECT_FALSE(fs::exists("/nonexistent-home"));
}

}  // namespace
}  // namespace tessel
