#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"
#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

using testing::readFile;

TEST_F(ShelfStoreTest, BytesBecomeAnItemOfOneFile) {
  const mode_t mask = umask(022);
  Result<ShelfEntry> added = storage.insertFile("red.png", std::string("\x89PNG\0bytes", 10));
  umask(mask);
  ASSERT_TRUE(added.ok()) << added.error().description;
  const ShelfEntry& entry = added.value();
  EXPECT_EQ(entry.container().parent_path(), store);
  EXPECT_TRUE(isContainerName(entry.container().filename().native()));
  EXPECT_EQ(entry.file(), entry.container() / "red.png");
  EXPECT_EQ(readFile(entry.file()), std::string("\x89PNG\0bytes", 10));
  EXPECT_EQ(testing::namesIn(entry.container()), std::vector<std::string>{"red.png"});
  // As for any file the user makes: readable by others where the umask says.
  struct stat st {};
  ASSERT_EQ(stat(entry.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(storeNames().size(), 1u);  // no staging folder left

  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value(), std::vector<ShelfEntry>{entry});
}

// The name is one component of its own: nothing outside the container,
// nothing hidden, is ever written.
TEST_F(ShelfStoreTest, ANameThatIsNoSingleComponentIsRefusedAndLeavesNothing) {
  const std::string refused[] = {"",
                                 ".",
                                 "..",
                                 "../escape",
                                 "a/b",
                                 ".hidden",
                                 std::string("nul\0x", 5),
                                 std::string(256, 'a')};
  for (const std::string& name : refused) {
    Result<ShelfEntry> added = storage.insertFile(name, "bytes");
    ASSERT_FALSE(added.ok()) << name;
    EXPECT_EQ(added.error().code, std::errc::invalid_argument) << name;
  }
  EXPECT_TRUE(!std::filesystem::exists(store) || storeNames().empty());
  EXPECT_FALSE(std::filesystem::exists(store.parent_path() / "escape"));
  EXPECT_TRUE(storage.insertFile(std::string(255, 'a'), "longest").ok());
}

// The file layer's error goes up unchanged: here the store folder's place
// holds a file (root passes every permission check, so no mode would do).
TEST_F(ShelfStoreTest, AStoreThatCannotBeMadeFailsTheAddWithItsError) {
  std::filesystem::create_directories(store.parent_path());
  testing::writeFile(store, "not a folder");
  Result<ShelfEntry> added = storage.insertFile("notes.txt", "bytes");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().code, std::errc::file_exists) << added.error().description;
  EXPECT_EQ(readFile(store), "not a folder");
}

}  // namespace
}  // namespace tessel
