/*
 * Puts real files, folders, links and special files through ShelfStorage::insert, one source at a
 * time or as a batch, and checks what reaches the disk. An accepted source is copied into a
 * container of its own and comes back as a ShelfEntry; a refused or failed one comes back as an
 * error. Many tests then read the store folder itself through storeNames(), which shows hidden
 * names too, so a leftover staging folder would upset the count. Some also ask entries(), which
 * must agree with the folder. Failures are brought about for real, with a full tmpfs, an
 * unreadable file or a plain file in the store's place.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdio>
#include <regex>

#include "platform/files/files.h"
#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST_F(ShelfStoreTest, TheSameFileTwiceGivesTwoContainers) {
  writeFile(dir / "report.pdf", "pdf bytes");
  Result<ShelfEntry> first = storage.insert(dir / "report.pdf");
  Result<ShelfEntry> second = storage.insert(dir / "report.pdf");
  ASSERT_TRUE(first.ok()) << first.error().description;
  ASSERT_TRUE(second.ok());
  EXPECT_NE(first.value().container(), second.value().container());

  // Sixteen digits without a leading zero, then an upper-case version 4 UUID: the 4 is its version
  // and [89AB] its variant. regex_match needs the whole name to fit, so a staging name with its
  // leading dot would fail here.
  const std::regex name(
      "[1-9][0-9]{15}-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  for (const ShelfEntry& entry : {first.value(), second.value()}) {
    EXPECT_EQ(entry.container().parent_path(), store);
    EXPECT_TRUE(std::regex_match(entry.container().filename().string(), name)) << entry.container();
    EXPECT_EQ(entry.file(), entry.container() / "report.pdf");
    EXPECT_EQ(readFile(entry.file()), "pdf bytes");
    EXPECT_FALSE(entry.isFolder());
  }
  EXPECT_EQ(storeNames().size(), 2u);  // no staging folder left
  // The source must survive, since an insert copies and does not move.
  EXPECT_EQ(readFile(dir / "report.pdf"), "pdf bytes");
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  // Order matters in this comparison: the container made second must list second, even though the
  // two inserts follow each other at once.
  EXPECT_EQ(listed.value(), (std::vector<ShelfEntry>{first.value(), second.value()}));
}

// One drop's sources go in as one batch, made durable together: each keeps
// its own outcome, in order, and what fails leaves nothing behind.
TEST_F(ShelfStoreTest, ABatchKeepsEachSourcesOutcomeInOrder) {
  writeFile(dir / "a.txt", "a");
  writeFile(dir / "c.txt", "c");
  // Made beforehand because the store is itself one of the sources below, the one refused as an
  // invalid argument.
  fs::create_directories(store);
  for (const Durability durability :
       {Durability::automatic, Durability::eachItem, Durability::fileSystem, Durability::none}) {
    const std::vector<Result<ShelfEntry>> results =
        storage.insert({dir / "a.txt", dir / "missing", store, dir / "c.txt"}, durability);
    ASSERT_EQ(results.size(), 4u);
    ASSERT_TRUE(results[0].ok());
    EXPECT_EQ(results[1].error().code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(results[2].error().code, std::errc::invalid_argument);
    ASSERT_TRUE(results[3].ok());
    EXPECT_EQ(readFile(results[0].value().file()), "a");
    EXPECT_EQ(readFile(results[3].value().file()), "c");
    // Container names sort in the order of the sources, even with two failures between them.
    EXPECT_LT(results[0].value().container(), results[3].value().container());
  }
  const std::vector<std::string> names = storeNames();
  // Two good sources in each of four rounds; the store is not emptied between rounds.
  EXPECT_EQ(names.size(), 8u);
  for (const std::string& name : names) EXPECT_NE(name.front(), '.') << "staging left: " << name;
  EXPECT_TRUE(storage.insert(std::vector<fs::path>{}).empty());
}

// A batch bounded from outside: asked before each source after the first,
// the store copies up to the first refusal and leaves the rest untouched,
// with no result for them; what it copied is published whole.
TEST_F(ShelfStoreTest, ABatchStopsWhereItIsToldAndLeavesTheRestAlone) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) writeFile(dir / name, name);
  for (const int allowed : {0, 2, 9}) {
    SCOPED_TRACE(allowed);
    // Each round starts without a store, so the counts below belong to this round alone and the
    // insert has to make the folder again.
    fs::remove_all(store);
    int asked = 0;
    const std::vector<Result<ShelfEntry>> results =
        storage.insert({dir / "a.txt", dir / "missing", dir / "c.txt", dir / "d.txt"},
                       ShelfStorage::kDurability, [&] { return ++asked <= allowed; });
    // The first source is copied without asking, hence the one added. With 0 allowed, one question
    // is asked and one result returned; with 2, the third question is refused after three results;
    // with 9, all four sources are done after three questions, as none follows the last.
    const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(allowed) + 1, 4);
    ASSERT_EQ(results.size(), copied);
    EXPECT_EQ(asked, std::min(allowed + 1, 3));
    ASSERT_TRUE(results[0].ok());
    EXPECT_EQ(readFile(results[0].value().file()), "a.txt");
    std::size_t published = 0;
    // The missing source has a result but no container, so with 2 allowed there are three results
    // and two published items.
    for (const Result<ShelfEntry>& result : results) published += result.ok() ? 1 : 0;
    EXPECT_EQ(storeNames().size(), published);  // nothing staged or half made
    Result<std::vector<ShelfEntry>> listed = storage.entries();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.value().size(), published);
  }
}

TEST_F(ShelfStoreTest, AStoreThatCannotBeMadeFailsEverySourceOfTheBatch) {
  fs::create_directories(store.parent_path());
  writeFile(store, "not a folder");
  writeFile(dir / "a.txt", "a");
  // The same source twice still gives two results: the failure to make the store is reported for
  // each one, not once for the batch.
  const std::vector<Result<ShelfEntry>> results = storage.insert({dir / "a.txt", dir / "a.txt"});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& result : results) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, std::errc::file_exists);
  }
}

TEST_F(ShelfStoreTest, AFolderIsCopiedWhole) {
  fs::create_directories(dir / "Photos" / "2023");
  writeFile(dir / "Photos" / "2023" / "a.jpg", "jpeg");
  Result<ShelfEntry> entry = storage.insert(dir / "Photos");
  ASSERT_TRUE(entry.ok());
  EXPECT_TRUE(entry.value().isFolder());
  EXPECT_EQ(readFile(entry.value().file() / "2023" / "a.jpg"), "jpeg");
}

// Copying one of these folders into the store would mean copying the store into itself.
TEST_F(ShelfStoreTest, TheStoreAndEveryFolderAboveItAreRefused) {
  fs::create_directories(store);
  fs::create_directory_symlink(store, dir / "link-to-store");
  // The last two reach the store through a symlink and through dot components, so comparing path
  // text alone would miss them.
  const std::vector<fs::path> refused = {
      store, store.parent_path(), home, "/", dir / "link-to-store", store / ".." / "Items" / ".",
  };
  for (const fs::path& source : refused) {
    Result<ShelfEntry> entry = storage.insert(source);
    ASSERT_FALSE(entry.ok()) << source;
    EXPECT_EQ(entry.error().code, std::errc::invalid_argument) << source;
    // The error carries the path as the caller gave it, not the resolved one.
    EXPECT_EQ(entry.error().path, source.string());
  }
  EXPECT_TRUE(storeNames().empty());
}

TEST_F(ShelfStoreTest, NeighboursAndItemsInsideTheStoreAreAccepted) {
  // "Item" and "Tess" are prefixes of the store's path text without being
  // folders above it.
  const fs::path tessel = store.parent_path();
  // "Items2" is the opposite case: here the store's path text is a prefix of the source's.
  for (const fs::path& sibling :
       {tessel / "Items2", tessel / "Item", tessel.parent_path() / "Tess"}) {
    fs::create_directories(sibling);
    writeFile(sibling / "note", "n");
    Result<ShelfEntry> entry = storage.insert(sibling);
    ASSERT_TRUE(entry.ok()) << sibling << ": " << entry.error().description;
    EXPECT_EQ(readFile(entry.value().file() / "note"), "n");
  }
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  Result<ShelfEntry> again =
      storage.insert(listed.value().front().file());  // an item already on the shelf
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(readFile(again.value().file() / "note"), "n");
  // Three siblings and the second copy of one of them.
  EXPECT_EQ(storeNames().size(), 4u);
}

// Failures part-way through must leave neither a container nor a staging
// folder.
TEST_F(ShelfStoreTest, AFullDiskLeavesNothingBehind) {
  // The small disk is mounted over home, so the store fills up while the sources in dir lie
  // outside it.
  testing::TmpfsMount small(home, 1 << 20);
  if (!small.ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  writeFile(dir / "big.bin", std::string(3 << 20, 'b'));
  fs::create_directory(dir / "folder");
  // Eight files of 256 KiB make 2 MiB against a disk of 1 MiB: one alone fits, so the copy runs
  // out of space with part of the folder already written.
  for (int i = 0; i < 8; ++i)
    writeFile(dir / "folder" / std::to_string(i), std::string(256 << 10, 'f'));

  for (const fs::path& source : {dir / "big.bin", dir / "folder"}) {
    Result<ShelfEntry> entry = storage.insert(source);
    ASSERT_FALSE(entry.ok()) << source;
    EXPECT_EQ(entry.error().code, std::errc::no_space_on_device);
    EXPECT_NE(entry.error().description.find("because there isn’t enough space."),
              std::string::npos);
    EXPECT_TRUE(storeNames().empty()) << source;
  }
}

TEST_F(ShelfStoreTest, AnUnreadableFileDeepInAFolderLeavesNothingBehind) {
  fs::create_directories(store);
  fs::create_directories(dir / "src" / "a" / "b");
  writeFile(dir / "src" / "a" / "first", "1");
  writeFile(dir / "src" / "a" / "b" / "secret", "s", 0000);
  // Root would read the file despite its mode 0000, so the insert runs without privileges and
  // hands its outcome back as text.
  const std::string result = testing::runUnprivileged(dir.path(), [&] {
    Result<ShelfEntry> entry = storage.insert(dir / "src");
    return entry.ok() ? std::string("inserted") : std::to_string(entry.error().code.value());
  });
  EXPECT_EQ(result, std::to_string(EACCES));
  EXPECT_TRUE(storeNames().empty());
}

TEST_F(ShelfStoreTest, SpecialFilesAreRecreatedOrRefusedCleanly) {
  fs::create_directory(dir / "with-fifo");
  // Opening a FIFO to read blocks until a writer comes, so it has to be recreated, not read. A
  // copy that hung here would be ended by the fixture's alarm.
  ASSERT_EQ(mkfifo((dir / "with-fifo" / "pipe").c_str(), 0600), 0);
  Result<ShelfEntry> fifo = storage.insert(dir / "with-fifo");
  ASSERT_TRUE(fifo.ok()) << fifo.error().description;
  struct stat st;
  ASSERT_EQ(lstat((fifo.value().file() / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  fs::create_directory(dir / "with-socket");
  // An ordinary file next to the socket gives the folder copy something it may have to undo.
  writeFile(dir / "with-socket" / "a-first-file", "a");
  const fs::path socketPath = dir / "with-socket" / "s.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const fs::path& source : {socketPath, dir / "with-socket"}) {
    Result<ShelfEntry> entry = storage.insert(source);
    ASSERT_FALSE(entry.ok()) << source;
    EXPECT_EQ(entry.error().code, std::errc::not_supported);
    // Even when the folder is the source, the error names the socket inside it.
    EXPECT_EQ(entry.error().path, socketPath.string());
  }
  close(fd);
  EXPECT_EQ(storeNames().size(), 1u);  // only the FIFO's container
}

TEST_F(ShelfStoreTest, MissingSourcesAndLoopsFailCleanly) {
  // The link points to itself, so any attempt to follow it ends in ELOOP; "loop/x" below provokes
  // just that.
  fs::create_symlink("loop", dir / "loop");
  // The link itself is an item: copied as a link, never followed.
  Result<ShelfEntry> link = storage.insert(dir / "loop");
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(fs::read_symlink(link.value().file()), "loop");

  for (const auto& [source, code] : std::vector<std::pair<fs::path, std::errc>>{
           {dir / "vanished", std::errc::no_such_file_or_directory},
           {dir / "loop" / "x", std::errc::too_many_symbolic_link_levels}}) {
    Result<ShelfEntry> entry = storage.insert(source);
    ASSERT_FALSE(entry.ok()) << source;
    EXPECT_EQ(entry.error().code, code) << source;
  }
  EXPECT_EQ(storeNames().size(), 1u);
}

TEST_F(ShelfStoreTest, AwkwardNamesAreStoredUnchanged) {
  // Bytes outside ASCII, a line break, a leading dash that a command would take for an option, and
  // 255 bytes, the usual limit for one name on Linux, which leaves no room for a suffix added
  // while copying.
  for (const std::string& name : {std::string("Über café 📁.txt"), std::string("two\nlines"),
                                  std::string("-rf"), std::string(255, 'x')}) {
    writeFile(dir / name, "data");
    Result<ShelfEntry> entry = storage.insert(dir / name);
    ASSERT_TRUE(entry.ok()) << name;
    EXPECT_EQ(entry.value().file().filename().string(), name);
    EXPECT_EQ(readFile(entry.value().file()), "data");
  }
  Result<std::vector<ShelfEntry>> listed = storage.entries();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value().size(), 4u);
}

}  // namespace
}  // namespace tessel
