#include <cerrno>

#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class ShelfExportTest : public ShelfStoreTest {
 protected:
  void SetUp() override {
    ShelfStoreTest::SetUp();
    fs::create_directory(out);
    writeFile(dir / "report.pdf", "stored");
    fs::create_directories(dir / "Photos" / "Trips");
    writeFile(dir / "Photos" / "a.jpg", "jpeg");
    Result<ShelfEntry> f = storage.insert(dir / "report.pdf");
    Result<ShelfEntry> p = storage.insert(dir / "Photos");
    ASSERT_TRUE(f.ok() && p.ok());
    file = f.value();
    folder = p.value();
  }
  fs::path out = dir / "Desktop";
  ShelfEntry file{{}, {}};
  ShelfEntry folder{{}, {}};
};

TEST_F(ShelfExportTest, CopiesAndKeepsTheStoredItem) {
  ASSERT_TRUE(storage.copyForExport(file.file(), out / "report.pdf").ok());
  ASSERT_TRUE(storage.copyForExport(folder.file(), out / "Photos").ok());
  EXPECT_EQ(readFile(out / "report.pdf"), "stored");
  EXPECT_EQ(readFile(out / "Photos" / "a.jpg"), "jpeg");
  EXPECT_EQ(testing::namesIn(out), (std::vector<std::string>{"Photos", "report.pdf"}));
  EXPECT_EQ(readFile(file.file()), "stored");
}

TEST_F(ShelfExportTest, AnExistingNameIsLeftAloneAndNoStagingCopyRemains) {
  writeFile(out / "report.pdf", "the user's own file");
  const Status status = storage.copyForExport(file.file(), out / "report.pdf");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, EEXIST);
  EXPECT_EQ(status.error().path, (out / "report.pdf").string());
  EXPECT_EQ(status.error().description,
            "“report.pdf” couldn’t be moved because an item with the same name already exists.");
  EXPECT_EQ(readFile(out / "report.pdf"), "the user's own file");
  EXPECT_EQ(testing::namesIn(out), std::vector<std::string>{"report.pdf"});
}

TEST_F(ShelfExportTest, IntoItselfIsRefusedBeforeCopying) {
  fs::create_directory(dir / "link-into");
  fs::create_directory_symlink(folder.file() / "Trips", dir / "link-into" / "trips");
  for (const fs::path& destination : {folder.file() / "Trips" / "Photos", folder.file() / "Photos",
                                      dir / "link-into" / "trips" / "Photos"}) {
    const Status status = storage.copyForExport(folder.file(), destination);
    ASSERT_FALSE(status.ok()) << destination;
    EXPECT_EQ(status.error().code, kFileWriteInvalidFileName);
    EXPECT_EQ(status.error().domain, kFileDomain);
    EXPECT_EQ(status.error().path, destination.string());
  }
  EXPECT_EQ(testing::namesIn(folder.file()), (std::vector<std::string>{"Trips", "a.jpg"}));
  EXPECT_TRUE(testing::namesIn(folder.file() / "Trips").empty());
}

TEST_F(ShelfExportTest, AFolderWhoseNameOnlyBeginsAlikeIsAllowed) {
  const fs::path photos2 = folder.container() / "Photos 2";
  fs::create_directory(photos2);
  ASSERT_TRUE(storage.copyForExport(folder.file(), photos2 / "Photos").ok());
  EXPECT_EQ(readFile(photos2 / "Photos" / "a.jpg"), "jpeg");
}

TEST_F(ShelfExportTest, AFailedCopyLeavesNoStagingCopy) {
  testing::TmpfsMount small(out, 64 << 10);
  if (!small.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  writeFile(dir / "big", std::string(1 << 20, 'b'));
  Result<ShelfEntry> big = storage.insert(dir / "big");
  ASSERT_TRUE(big.ok());
  const Status status = storage.copyForExport(big.value().file(), out / "big");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, ENOSPC);
  EXPECT_EQ(status.error().description,
            "“big” couldn’t be copied because there isn’t enough space.");
  EXPECT_TRUE(testing::namesIn(out).empty());
}

}  // namespace
}  // namespace tessel
