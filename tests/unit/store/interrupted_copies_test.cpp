/*
 * Checks that storage.removeInterruptedCopies() deletes what cut-off copies left behind and spares
 * everything else. Some tests lay out leftovers by hand: staging folders in the store, and notes
 * in state/Exports that say where an export was staging. Others run a real insert, export or
 * removal in a forked child and kill it once a condition on disk holds. The parent then cleans up
 * in the role of the next launch, knowing of the child's work only what reached the disk.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/files/files.h"
#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

// The letters are upper case on purpose: the lower-case spelling of the same UUID is among the
// names that must be kept.
constexpr const char* kUuid = "0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D";

class InterruptedCopiesTest : public ShelfStoreTest {
 protected:
  fs::path out = dir / "Desktop";

  // A note as an export writes it, for a staging in `folder`.
  void note(const std::string& uuid, const std::string& content) {
    fs::create_directories(state / "Exports");
    // The note's file name is the UUID and its content the full path of the staging folder. The
    // clean-up needs the two to agree.
    writeFile(state / "Exports" / uuid, content);
  }

  // Runs `copy` in a child process and kills it (SIGKILL) as soon as
  // `started` holds, as a crash would. False if the copy ended first.
  static bool killDuring(const std::function<void()>& copy, const std::function<bool()>& started) {
    const pid_t child = fork();
    if (child == 0) {
      copy();
      // _exit() runs no destructors and no exit handlers, so the child neither deletes the
      // temporary directory nor goes on with the test run.
      _exit(0);
    }
    bool killed = false;
    // With a sleep of 100 microseconds per round, this waits at least two seconds for the
    // condition. If it never holds, the child is left to finish and the result is false.
    for (int i = 0; i < 20000; ++i) {
      int status;
      // The child is already collected at this point, so there must be no second wait for it.
      if (waitpid(child, &status, WNOHANG) == child) return false;
      if (started()) {
        kill(child, SIGKILL);
        killed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    int status;
    waitpid(child, &status, 0);
    // The child may end by itself between the last check and the kill. Its status then shows a
    // normal exit, and the copy does not count as interrupted.
    return killed && WIFSIGNALED(status);
  }

  // A folder that takes long enough to copy to be caught half-way.
  fs::path slowSource() {
    const fs::path tree = dir / "many";
    fs::create_directories(tree);
    // The later tests use the number 4000 to tell a whole item from a partial one.
    for (int i = 0; i < 4000; ++i)
      writeFile(tree / std::string("f").append(std::to_string(i)), std::string(512, 'x'));
    return tree;
  }
};

TEST_F(InterruptedCopiesTest, OnlyStagingFoldersOfTheExactFormLeaveTheStore) {
  fs::create_directories(store);
  fs::create_directories(dir / "elsewhere");
  writeFile(dir / "elsewhere" / "keep", "k");
  // The form is a dot, a decimal number, a dash and an upper-case UUID. The last number is the
  // largest that fits in 64 bits and still counts.
  const std::vector<std::string> stale = {
      std::string(".1700000000000000-") + kUuid,
      std::string(".0-") + kUuid,  // a clock before 1970
      std::string(".18446744073709551615-") + kUuid,
  };
  for (const std::string& name : stale) {
    fs::create_directories(store / name / "inner");
    writeFile(store / name / "inner" / "part", "half a copy");
  }
  // Its name has the staging form, so the link itself must go, but the folder it points to must
  // not be emptied.
  fs::create_directory_symlink(dir / "elsewhere",
                               store / (std::string(".1700000000000001-") + kUuid));
  // These names come close to the form but break it: no leading dot, a suffix, a lower-case UUID,
  // a leading zero, a second dot, no number. The number in ".184467440737095516150-" is the 64-bit
  // maximum with one more digit, so it no longer fits.
  const std::vector<std::string> kept = {
      std::string("1700000000000000-") + kUuid,  // a container: an item
      ".hidden",
      ".Trash-0",
      std::string(".1700000000000000-") + kUuid + ".part",
      std::string(".1700000000000000-0d9b3a4c-5e6f-4a1b-8c2d-3e4f5a6b7c8d"),
      std::string(".01700000000000000-") + kUuid,
      std::string("..1700000000000000-") + kUuid,
      std::string(".-") + kUuid,
      std::string(".184467440737095516150-") + kUuid,
      std::string(".tessel-") + kUuid,
  };
  for (const std::string& name : kept) {
    fs::create_directories(store / name);
    writeFile(store / name / "child", "mine");
  }

  storage.removeInterruptedCopies();
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(storeNames(), expected);
  for (const std::string& name : kept) EXPECT_EQ(readFile(store / name / "child"), "mine") << name;
  EXPECT_EQ(readFile(dir / "elsewhere" / "keep"), "k") << "a link was followed";
}

TEST_F(InterruptedCopiesTest, OnlyNotedExportStagingsLeaveTheirFolders) {
  fs::create_directories(out);
  const std::string other = "11111111-2222-4333-8444-555555555555";
  const fs::path noted = out / (std::string(".tessel-") + kUuid);
  const fs::path unnoted = out / (".tessel-" + other);
  fs::create_directories(noted / "Photos");
  writeFile(noted / "Photos" / "a.jpg", "half");
  fs::create_directories(unnoted);
  writeFile(unnoted / "mine", "the user's");
  // Here the note's name and the last part of its path carry the same UUID, so this staging is the
  // one to be removed.
  note(kUuid, noted.string());
  // A note whose path does not end in its own staging name, one that names
  // a relative path, one with a name that is no UUID: none is followed.
  const std::string third = "33333333-2222-4333-8444-555555555555";
  note(third, unnoted.string());
  note("44444444-2222-4333-8444-555555555555", ".tessel-44444444-2222-4333-8444-555555555555");
  note("notes.txt", unnoted.string());
  // A note whose export had finished: its staging is gone.
  note("55555555-2222-4333-8444-555555555555",
       (out / ".tessel-55555555-2222-4333-8444-555555555555").string());

  storage.removeInterruptedCopies();
  EXPECT_FALSE(fs::exists(noted));
  EXPECT_EQ(readFile(unnoted / "mine"), "the user's");
  // Notes named by a UUID are cleared away even when their path was not followed. "notes.txt" is
  // no such note and stays.
  EXPECT_EQ(namesIn(state / "Exports"), std::vector<std::string>{"notes.txt"});
}

// The crash itself: a copy killed half-way leaves its staging behind, and
// the next launch's clean-up takes exactly that.
TEST_F(InterruptedCopiesTest, AnAddKilledHalfWayLeavesNothingAfterTheNextLaunch) {
  const fs::path source = slowSource();
  fs::create_directories(store);
  writeFile(dir / "kept.txt", "kept");
  // A finished item, to show that the clean-up spares it.
  ASSERT_TRUE(storage.insert(dir / "kept.txt").ok());
  const bool caught = killDuring([&] { (void)storage.insert(source); },
                                 [&] {
                                   for (const auto& name : namesIn(store)) {
                                     // The first dotted name in the store is the staging folder,
                                     // seen while most of the 4000 files may still be waiting to
                                     // be copied.
                                     if (name[0] == '.') return true;
                                   }
                                   return false;
                                 });
  ASSERT_TRUE(caught) << "the add ended before it could be killed: the test proves nothing";
  // One name is the finished item, the other the staging folder.
  ASSERT_EQ(storeNames().size(), 2u) << "no staging left by the kill";

  storage.removeInterruptedCopies();
  const auto names = storeNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0][0], '.');
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(readFile(listed.value()[0].file()), "kept");
}

TEST_F(InterruptedCopiesTest, AnExportKilledHalfWayLeavesNothingAfterTheNextLaunch) {
  Result<ShelfEntry> stored = storage.insert(slowSource());
  ASSERT_TRUE(stored.ok());
  fs::create_directories(out);
  writeFile(out / "the user's.txt", "theirs");
  const bool caught =
      killDuring([&] { (void)storage.copyForExport(stored.value().file(), out / "many"); },
                 [&] { return namesIn(out).size() == 2; });
  ASSERT_TRUE(caught) << "the export ended before it could be killed: the test proves nothing";
  ASSERT_EQ(namesIn(state / "Exports").size(), 1u);

  storage.removeInterruptedCopies();
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"the user's.txt"});
  EXPECT_EQ(readFile(out / "the user's.txt"), "theirs");
  EXPECT_TRUE(namesIn(state / "Exports").empty());
  EXPECT_EQ(namesIn(stored.value().file()).size(), 4000u) << "the stored item was touched";
}

// After an export, the stored item goes; a kill during its deletion must
// not leave part of it on the shelf.
TEST_F(InterruptedCopiesTest, ARemovalKilledHalfWayLeavesNoHalfItem) {
  Result<ShelfEntry> stored = storage.insert(slowSource());
  ASSERT_TRUE(stored.ok());
  const ShelfEntry entry = stored.value();
  // A file the deletion reaches early: a folder is emptied in the order it
  // lists its names.
  fs::directory_iterator listing(entry.file());
  // Steps to the eleventh name, so that the deletion has begun but has most of the folder still
  // ahead when this file disappears.
  std::advance(listing, 10);
  const fs::path early = listing->path().filename();
  const fs::path hidden = store / std::string(".").append(entry.container().filename().native());
  const bool caught = killDuring([&] { (void)storage.remove(entry); },
                                 [&] {
                                   // The file has to be gone from both places. If the container is
                                   // first renamed to its dotted name, the file leaves the first
                                   // path while it still exists under the second, and nothing has
                                   // been deleted yet.
                                   return !fs::exists(entry.file() / early) &&
                                          !fs::exists(hidden / entry.file().filename() / early);
                                 });
  ASSERT_TRUE(caught) << "the removal ended before it could be killed: the test proves nothing";
  ASSERT_FALSE(storeNames().empty()) << "the removal had finished: the test proves nothing";

  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  // The item may be listed whole or not at all, depending on how far the removal had come.
  for (const ShelfEntry& left : listed.value())
    EXPECT_EQ(namesIn(left.file()).size(), 4000u) << "half an item is listed";
  storage.removeInterruptedCopies();
  // Both outcomes are valid after the clean-up: an empty store, or the one item with all its
  // files.
  EXPECT_TRUE(storeNames().empty() ||
              (storeNames().size() == 1 && namesIn(entry.file()).size() == 4000u));
}

TEST_F(InterruptedCopiesTest, AFinishedExportLeavesNoNote) {
  writeFile(dir / "a.txt", "a");
  Result<ShelfEntry> stored = storage.insert(dir / "a.txt");
  ASSERT_TRUE(stored.ok());
  fs::create_directories(out);
  ASSERT_TRUE(storage.copyForExport(stored.value().file(), out / "a.txt").ok());
  writeFile(out / "taken.txt", "taken");
  // The destination already exists, so the export fails. It must clear its note and staging just
  // like a successful one.
  ASSERT_FALSE(storage.copyForExport(stored.value().file(), out / "taken.txt").ok());
  EXPECT_TRUE(namesIn(state / "Exports").empty());
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.txt", "taken.txt"}));
}

}  // namespace
}  // namespace tessel
