#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::kNobody;
using testing::namesIn;
using testing::writeFile;

constexpr const char* kStaleStaging = ".1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D";

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Another user's folders stand in the store's place: root plays the user and
// "nobody" the other one.
class StoreLocationTest : public ShelfStoreTest {
 protected:
  fs::path tessel() const { return store.parent_path(); }

  void SetUp() override {
    ShelfStoreTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "making another user's folders needs root";
    writeFile(dir / "a.txt", "a");
  }

  // A Tessel folder of another user, with a store and a half copy in it.
  fs::path othersTessel(const fs::path& where) {
    fs::create_directories(where / "Items" / kStaleStaging);
    writeFile(where / "Items" / kStaleStaging / "part", "theirs");
    for (const fs::path& p : {where, where / "Items", where / "Items" / kStaleStaging,
                              where / "Items" / kStaleStaging / "part"})
      EXPECT_EQ(lchown(p.c_str(), kNobody, kNobody), 0);
    return where;
  }

  // Every way in refuses, with one clear error, and nothing is written into
  // or removed from those folders.
  void expectRefused(const fs::path& refused, const std::string& why) {
    Result<std::vector<ShelfEntry>> listed = storage.entries();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().code, std::errc::operation_not_permitted);
    EXPECT_EQ(listed.error().path, refused.string());
    EXPECT_EQ(listed.error().description,
              "“" + refused.filename().string() + "” can’t hold the shelf because " + why + ".");
    Result<ShelfListing> whole = storage.list();
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error(), listed.error());
    Result<ShelfEntry> inserted = storage.insert(dir / "a.txt");
    ASSERT_FALSE(inserted.ok());
    EXPECT_EQ(inserted.error(), listed.error());
    storage.removeInterruptedCopies();
    EXPECT_EQ(namesIn(store), std::vector<std::string>{kStaleStaging});
  }
};

TEST_F(StoreLocationTest, ATesselFolderOfAnotherUserIsRefused) {
  fs::create_directories(tessel().parent_path());
  othersTessel(tessel());
  expectRefused(tessel(), "it belongs to another user");
}

TEST_F(StoreLocationTest, AStoreFolderOfAnotherUserIsRefused) {
  fs::create_directories(tessel());
  othersTessel(dir / "theirs");
  fs::rename(dir / "theirs" / "Items", store);
  expectRefused(store, "it belongs to another user");
}

// The folder above Tessel as a link into another user's world-writable
// folder, where they made the Tessel folder, or where the user's own one
// could be swapped.
TEST_F(StoreLocationTest, ALinkIntoAnotherUsersWorldWritableFolderIsRefused) {
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(lchown(shared.c_str(), kNobody, kNobody), 0);
  fs::create_directories(tessel().parent_path().parent_path());
  fs::create_directory_symlink(shared, tessel().parent_path());

  othersTessel(shared / "Tessel");
  expectRefused(tessel(), "it belongs to another user");

  // The user's own folder there: another user may still put theirs in its place.
  for (const fs::path& p : {shared / "Tessel", store, store / kStaleStaging})
    ASSERT_EQ(lchown(p.c_str(), 0, 0), 0);
  expectRefused(tessel(), "it is in a folder that other users can change");
}

TEST_F(StoreLocationTest, TheUsersOwnFoldersAreTakenAndTheTesselFolderMadePrivate) {
  // A Tessel folder from before, open to everyone; and, through a link to
  // the data folder, one that lives on another disk.
  fs::create_directories(store);
  ASSERT_EQ(chmod(tessel().c_str(), 0755), 0);
  ASSERT_TRUE(storage.entries().ok());
  EXPECT_EQ(modeOf(tessel()), 0700u);

  const fs::path data = tessel().parent_path();
  const fs::path moved = dir / "other-disk" / "share";
  fs::create_directories(moved.parent_path());
  fs::rename(data, moved);
  ASSERT_EQ(chmod((moved / "Tessel").c_str(), 0775), 0);
  fs::create_directory_symlink(moved, data);
  Result<ShelfEntry> inserted = storage.insert(dir / "a.txt");
  ASSERT_TRUE(inserted.ok()) << inserted.error().description;
  EXPECT_EQ(modeOf(moved / "Tessel"), 0700u);
  EXPECT_TRUE(fs::is_symlink(data));

  // A new one is private from the start.
  fs::remove(data);
  ASSERT_TRUE(storage.entries().ok());
  EXPECT_EQ(modeOf(tessel()), 0700u);
}

TEST_F(StoreLocationTest, ExportsKeepNoNotesInAnotherUsersStateFolder) {
  fs::create_directories(store);
  Result<ShelfEntry> stored = storage.insert(dir / "a.txt");
  ASSERT_TRUE(stored.ok());
  fs::create_directories(state.parent_path());
  othersTessel(state);
  fs::create_directories(dir / "out");
  const Status exported = storage.copyForExport(stored.value().file(), dir / "out" / "a.txt");
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error().code, std::errc::operation_not_permitted);
  EXPECT_EQ(exported.error().path, state.string());
  EXPECT_TRUE(namesIn(dir / "out").empty());
  EXPECT_EQ(namesIn(state), std::vector<std::string>{"Items"});
}

// The store folder, or the Tessel folder, as a link to another folder, even
// one of the user's own: following it would list that folder's contents as
// items, add into it and delete from it. It is refused as a folder of
// another user is, and nothing there is read as an item, written or removed.
TEST_F(ShelfStoreTest, AStoreOrTesselFolderThatIsALinkIsRefused) {
  const std::string container = "1700000000000000-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D";
  writeFile(dir / "a.txt", "a");
  for (const bool linkTheStore : {true, false}) {
    SCOPED_TRACE(linkTheStore ? "Items is a link" : "Tessel is a link");
    // What the link leads to: the user's papers, a folder that looks like a
    // container, and one that looks like an add cut short.
    const fs::path elsewhere = dir / (linkTheStore ? "documents" : "projects");
    const fs::path items = linkTheStore ? elsewhere : elsewhere / "Items";
    fs::create_directories(items / "userdocs");
    writeFile(items / "userdocs" / "thesis.txt", "mine");
    fs::create_directories(items / container);
    writeFile(items / container / "notes.txt", "mine too");
    fs::create_directories(items / kStaleStaging);
    const std::vector<std::string> before = namesIn(items);

    const fs::path link = linkTheStore ? store : store.parent_path();
    fs::remove_all(store.parent_path());
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);

    const std::string why = "“" + link.filename().string() +
                            "” can’t hold the shelf because it is a link to another folder.";
    Result<std::vector<ShelfEntry>> listed = storage.entries();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().code, std::errc::operation_not_permitted);
    EXPECT_EQ(listed.error().path, link.string());
    EXPECT_EQ(listed.error().description, why);
    Result<ShelfListing> whole = storage.list();
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error(), listed.error());
    Result<ShelfEntry> inserted = storage.insert(dir / "a.txt");
    ASSERT_FALSE(inserted.ok());
    EXPECT_EQ(inserted.error(), listed.error());
    storage.removeInterruptedCopies();
    const Status removed =
        storage.remove(ShelfEntry(store / container, store / container / "notes.txt"));
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), listed.error());

    EXPECT_EQ(namesIn(items), before);
    EXPECT_EQ(testing::readFile(items / "userdocs" / "thesis.txt"), "mine");
    EXPECT_EQ(testing::readFile(items / container / "notes.txt"), "mine too");
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(link);
  }
}

}  // namespace
}  // namespace tessel
