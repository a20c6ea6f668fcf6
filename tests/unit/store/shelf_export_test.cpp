/*
 * Checks copying a stored item out to a folder the user chose. The fixture puts one file and one
 * folder into the store, and the tests export them with copyForExport to various destinations.
 * Besides the returned status, they list the folders involved afterwards, because a refused or
 * failed export must leave neither a partial copy nor a changed store behind. Refusals are told
 * apart by error code: an existing name, an invalid destination, or a full disk.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Adds to the store fixture a target folder and two stored items. The originals stay in dir under
// the same names, so a test can also export something that lies outside the store.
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
    // A fatal failure in SetUp keeps the test body from running, so no test works with the empty
    // entries declared below.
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
  // The listing is exact, so a leftover under any other name would show up here as well.
  EXPECT_EQ(testing::namesIn(out), (std::vector<std::string>{"Photos", "report.pdf"}));
  EXPECT_EQ(readFile(file.file()), "stored");
}

TEST_F(ShelfExportTest, AnExistingNameIsLeftAloneAndNoStagingCopyRemains) {
  writeFile(out / "report.pdf", "the user's own file");
  const Status status = storage.copyForExport(file.file(), out / "report.pdf");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::file_exists);
  // The error names the destination that was asked for, although its message speaks of a move.
  EXPECT_EQ(status.error().path, (out / "report.pdf").string());
  EXPECT_EQ(status.error().description,
            "“report.pdf” couldn’t be moved because an item with the same name already exists.");
  EXPECT_EQ(readFile(out / "report.pdf"), "the user's own file");
  EXPECT_EQ(testing::namesIn(out), std::vector<std::string>{"report.pdf"});
}

TEST_F(ShelfExportTest, IntoItselfIsRefusedBeforeCopying) {
  fs::create_directory(dir / "link-into");
  // Leads back into the stored folder from outside, so the third destination shows no sign in its
  // spelling of lying within the source.
  fs::create_directory_symlink(folder.file() / "Trips", dir / "link-into" / "trips");
  for (const fs::path& destination : {folder.file() / "Trips" / "Photos", folder.file() / "Photos",
                                      dir / "link-into" / "trips" / "Photos"}) {
    const Status status = storage.copyForExport(folder.file(), destination);
    ASSERT_FALSE(status.ok()) << destination;
    EXPECT_EQ(status.error().code, std::errc::invalid_argument);
    EXPECT_EQ(status.error().path, destination.string());
  }
  // Trips was empty from the start, so together these two listings show that nothing was begun
  // inside the source.
  EXPECT_EQ(testing::namesIn(folder.file()), (std::vector<std::string>{"Trips", "a.jpg"}));
  EXPECT_TRUE(testing::namesIn(folder.file() / "Trips").empty());
}

// "Photos 2" starts with the whole text of "Photos". A check that compared the paths as plain
// strings would take it for a folder inside the source and refuse it.
TEST_F(ShelfExportTest, AFolderWhoseNameOnlyBeginsAlikeIsAllowed) {
  // Beside the source, which lies outside the store here: the store itself
  // takes no exports.
  const fs::path photos2 = dir / "Photos 2";
  fs::create_directory(photos2);
  ASSERT_TRUE(storage.copyForExport(dir / "Photos", photos2 / "Photos").ok());
  EXPECT_EQ(readFile(photos2 / "Photos" / "a.jpg"), "jpeg");
}

// Where the copy goes is where the destination's folder really is: dot
// segments and links resolved first, then checked, then written there.
TEST_F(ShelfExportTest, TheDestinationFolderIsResolvedThenCheckedThenWritten) {
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(out / "x");
  fs::create_directory_symlink(elsewhere, out / "to-elsewhere");
  fs::create_directory_symlink(store, out / "to-store");
  fs::create_directory_symlink(folder.container(), out / "to-container");
  fs::create_directories(state);
  // A relative way from out/x to the store, which climbs by dot dots. The folder x must already
  // exist for the path to be walked.
  const std::string storeFromOut = fs::relative(store, out / "x").string();
  struct Case {
    const char* label;
    fs::path destination;
    std::optional<fs::path> landsAt;  // none: refused as an invalid name
  };
  const Case cases[] = {
      {"dot dot inside the folder", out / "x" / ".." / "report.pdf", out / "report.pdf"},
      {"a link to another folder", out / "to-elsewhere" / "report.pdf", elsewhere / "report.pdf"},
      {"the store", store / "report.pdf", std::nullopt},
      {"a container", folder.container() / "report.pdf", std::nullopt},
      {"the store by dot dots", out / "x" / storeFromOut / "report.pdf", std::nullopt},
      {"the store by a link", out / "to-store" / "report.pdf", std::nullopt},
      {"a container by a link", out / "to-container" / "report.pdf", std::nullopt},
      {"the state folder", state / "report.pdf", std::nullopt},
  };
  const std::vector<std::string> storeBefore = storeNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Status status = storage.copyForExport(file.file(), c.destination);
    if (c.landsAt) {
      ASSERT_TRUE(status.ok()) << status.error().description;
      EXPECT_EQ(readFile(*c.landsAt), "stored");
      // Frees the name for later cases, and leaves the target folders as the listings after the
      // loop expect them.
      fs::remove(*c.landsAt);
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().code, std::errc::invalid_argument);
      // The path comes back as the caller spelled it, not as it was resolved.
      EXPECT_EQ(status.error().path, c.destination.string());
    }
  }
  EXPECT_EQ(storeNames(), storeBefore);
  EXPECT_EQ(testing::namesIn(folder.container()), std::vector<std::string>{"Photos"});
  EXPECT_EQ(testing::namesIn(elsewhere), std::vector<std::string>{});
  // The export went through the link into its target; the link itself must not be replaced.
  EXPECT_TRUE(fs::is_symlink(out / "to-elsewhere"));
  EXPECT_EQ(testing::namesIn(out),
            (std::vector<std::string>{"to-container", "to-elsewhere", "to-store", "x"}));
}

// /proc names the files of whichever process resolves it: a folder there, or
// one reached through a process's link there, is where Tessel's process is
// (here its working folder, and a folder it holds open), not where the
// receiver meant. Refused however it is named.
TEST_F(ShelfExportTest, AFolderReachedThroughProcIsRefused) {
  const fs::path ours = dir / "our working folder";
  const fs::path held = dir / "a folder we hold open";
  fs::create_directories(ours);
  fs::create_directories(held);
  // Kept open through the loop, because /proc/self/fd has an entry for this number only while the
  // descriptor is open.
  const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  fs::create_directory_symlink("/proc/self/cwd", out / "to-proc");
  fs::create_directory_symlink("/proc/self/fd/" + std::to_string(fd), out / "to-fd");
  const fs::path before = fs::current_path();
  // The /proc link is followed at the time of use, so from here on /proc/self/cwd, and to-proc
  // with it, leads to this folder.
  fs::current_path(ours);
  // One place under several spellings: a doubled slash, the process number instead of self, the
  // root link, and links from outside /proc. relative_path is needed since appending an absolute
  // path would replace /proc/self/root altogether. In the last one, cancelling "to-proc/.." as
  // text would hide the link and make it look like a plain file in out.
  const fs::path destinations[] = {
      "/proc/self/cwd/report.pdf",
      "//proc/self/cwd/report.pdf",
      fs::path("/proc") / std::to_string(::getpid()) / "cwd" / "report.pdf",
      fs::path("/proc/self/fd") / std::to_string(fd) / "report.pdf",
      "/proc/self/root" / (ours / "report.pdf").relative_path(),
      out / "to-proc" / "report.pdf",
      out / "to-fd" / "report.pdf",
      out / "to-proc" / ".." / "report.pdf",
  };
  for (const fs::path& destination : destinations) {
    SCOPED_TRACE(destination.string());
    const Status status = storage.copyForExport(file.file(), destination);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, std::errc::invalid_argument);
    EXPECT_EQ(status.error().path, destination.string());
  }
  fs::current_path(before);
  ::close(fd);
  // Both folders could have been written to, so their being empty shows that the refusal came
  // before any copying.
  EXPECT_TRUE(fs::is_empty(ours));
  EXPECT_TRUE(fs::is_empty(held));
  EXPECT_EQ(testing::namesIn(out), (std::vector<std::string>{"to-fd", "to-proc"}));
}

TEST_F(ShelfExportTest, AFailedCopyLeavesNoStagingCopy) {
  // The target holds 64 KiB and the file is 1 MiB, sixteen times as much, so the copy must run out
  // of space partway. Only out is that small: the insert into the store has to succeed first.
  // Mounting may not be permitted, in which case the test is skipped.
  testing::TmpfsMount small(out, 64 << 10);
  if (!small.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  writeFile(dir / "big", std::string(1 << 20, 'b'));
  Result<ShelfEntry> big = storage.insert(dir / "big");
  ASSERT_TRUE(big.ok());
  const Status status = storage.copyForExport(big.value().file(), out / "big");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::no_space_on_device);
  EXPECT_EQ(status.error().description,
            "“big” couldn’t be copied because there isn’t enough space.");
  EXPECT_TRUE(testing::namesIn(out).empty());
}

}  // namespace
}  // namespace tessel
