/*
 * Runs copyItem on real trees in a temporary folder and compares the result on disk with the
 * source: bytes, modes, times, links, special files, extended attributes and holes. The FilesCopy
 * fixture holds the folder and a time limit; two fixtures derived from it add parameters, one for
 * the ways of moving data and one for awkward file names. The data tests also go below copyItem
 * and call detail::copyFileData to force a given method. Failures are checked through the code,
 * path or description in the returned Status. Order matters where times are compared: the source
 * is measured before the copy, and the copy before its files are read.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel::files {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class FilesCopy : public ::testing::Test {
 protected:
  // A copy that hangs (a FIFO opened for reading) fails the test instead of
  // stalling the run.
  void SetUp() override { alarm(60); }
  // The alarm belongs to the whole process, so one left pending would go off in a later test.
  // SIGALRM's default action ends the program, not just the test that hung.
  void TearDown() override { alarm(0); }

  TempDir dir;
};

// Uses lstat so that a link is described itself; the dangling and self-pointing links below could
// not be followed. A failure is recorded but does not stop the test, and the caller then gets a
// zeroed struct.
struct stat lstatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Puts the access time 100 seconds before the modification time, so that a copy that swaps the two
// or uses one for both is caught: 1'000'000'000 gives an access time of 999'999'900. The flag
// stamps a link itself and not its target. A failed ASSERT here leaves this helper but not the
// calling test.
void setTimes(const fs::path& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds - 100, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// `a` is the source's stat from before the copy, which reads it and so
// moves its access time.
void expectSameTimes(const struct stat& a, const fs::path& copy) {
  const struct stat b = lstatOf(copy);
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << copy;
  EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << copy;
  EXPECT_EQ(a.st_atim.tv_sec, b.st_atim.tv_sec) << copy;
  EXPECT_EQ(a.st_atim.tv_nsec, b.st_atim.tv_nsec) << copy;
}

TEST_F(FilesCopy, KeepsEveryKindOfItemWithModeAndTimes) {
  const fs::path src = dir / "tree";
  fs::create_directories(src / "sub");
  writeFile(src / "sub" / "data.bin", "payload", 0640);
  writeFile(src / "script.sh", "#!/bin/sh\n", 0755);
  fs::create_directory_symlink("sub", src / "to-sub");
  fs::create_symlink("../../outside/nowhere", src / "dangling");
  fs::create_symlink("loop", src / "loop");  // points at itself
  ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0620), 0);
  // With a umask of 022, for example, mkfifo would turn 0620 into 0600, and the group bit checked
  // below would be missing from the source.
  chmod((src / "pipe").c_str(), 0620);  // past the umask
  // Making a device node needs privileges, so an ordinary run goes on without it and skips the
  // device checks at the end.
  const bool haveDevice = mknod((src / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  setTimes(src / "sub" / "data.bin", 1'000'000'000, 123'456'789);
  setTimes(src / "to-sub", 1'100'000'000, 5);
  setTimes(src / "pipe", 1'200'000'000, 7);
  chmod((src / "sub").c_str(), 0750);
  // Folders are stamped after their entries exist, since adding an entry moves the folder's
  // modification time. The chmod before it changes the mode but leaves both compared times alone.
  setTimes(src / "sub", 1'300'000'000, 9);
  setTimes(src, 1'400'000'000, 11);
  // The empty name stands for the tree's root: src / "" is the same path with a trailing slash.
  const std::vector<std::string> timed = {"sub/data.bin", "to-sub", "pipe", "sub", ""};
  std::vector<struct stat> before;
  for (const std::string& name : timed) before.push_back(lstatOf(src / name));

  const fs::path dst = dir / "copy";
  ASSERT_TRUE(copyItem(src, dst).ok());

  // Before reading the copy, which moves its access time.
  for (std::size_t i = 0; i < timed.size(); ++i) expectSameTimes(before[i], dst / timed[i]);
  EXPECT_EQ(readFile(dst / "sub" / "data.bin"), "payload");
  EXPECT_EQ(lstatOf(dst / "sub" / "data.bin").st_mode & 07777, 0640u);
  EXPECT_EQ(lstatOf(dst / "script.sh").st_mode & 07777, 0755u);
  EXPECT_EQ(lstatOf(dst / "sub").st_mode & 07777, 0750u);

  ASSERT_TRUE(fs::is_symlink(dst / "to-sub"));
  // Compares the text stored in the link. The target has to stay relative, so that the link in the
  // copy leads to the copy's own folder and not back into the source.
  EXPECT_EQ(fs::read_symlink(dst / "to-sub"), "sub");
  EXPECT_EQ(fs::read_symlink(dst / "dangling"), "../../outside/nowhere");
  EXPECT_EQ(fs::read_symlink(dst / "loop"), "loop");
  EXPECT_TRUE(S_ISFIFO(lstatOf(dst / "pipe").st_mode));
  EXPECT_EQ(lstatOf(dst / "pipe").st_mode & 07777, 0620u);
  if (haveDevice) {
    EXPECT_TRUE(S_ISCHR(lstatOf(dst / "null").st_mode));
    EXPECT_EQ(lstatOf(dst / "null").st_rdev, makedev(1, 3));
  }
}

TEST_F(FilesCopy, KeepsExtendedAttributesOfFilesAndFolders) {
  const fs::path src = dir / "tree";
  fs::create_directory(src);
  writeFile(src / "data.bin", "payload");
  // Not every file system accepts user.* attributes. Without them there is nothing to copy, so the
  // test is skipped rather than failed.
  if (setxattr((src / "data.bin").c_str(), "user.tessel.tag", "blue", 4, 0) != 0 ||
      setxattr(src.c_str(), "user.tessel.folder", "red!", 4, 0) != 0) {
    GTEST_SKIP() << "user.* extended attributes unsupported here";
  }
  ASSERT_TRUE(copyItem(src, dir / "copy").ok());
  char value[8] = {};
  // getxattr returns the length of the value and adds no terminating NUL, so the strings below are
  // built from exactly 4 bytes.
  EXPECT_EQ(getxattr((dir / "copy" / "data.bin").c_str(), "user.tessel.tag", value, sizeof value),
            4);
  EXPECT_EQ(std::string(value, 4), "blue");
  EXPECT_EQ(getxattr((dir / "copy").c_str(), "user.tessel.folder", value, sizeof value), 4);
  EXPECT_EQ(std::string(value, 4), "red!");
}

// The target a/b/copy lies inside the source, so a walk that entered it would keep copying the
// copy into itself. The result must hold b/f but no b/copy.
TEST_F(FilesCopy, AFolderIntoItselfStopsAtTheCopy) {
  fs::create_directories(dir / "a" / "b");
  writeFile(dir / "a" / "b" / "f", "x");
  ASSERT_TRUE(copyItem(dir / "a", dir / "a" / "b" / "copy").ok());
  EXPECT_EQ(readFile(dir / "a" / "b" / "copy" / "b" / "f"), "x");
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "copy" / "b" / "copy"));
}

// Each data path must give identical bytes and keep the holes, also when it
// goes in pieces that the disk starts writing as they come.
struct DataCase {
  // Becomes part of the test's name, so it must be unique in the suite and made of letters, digits
  // and underscores.
  const char* label;
  detail::DataMethod method;
  bool sparse;
  off_t writebackChunk = 0;  // for kBest: any value above 0 asks copyItem for write-back
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const DataCase& c, std::ostream* out) {
  *out << c.label;
}

class FilesCopyData : public FilesCopy, public ::testing::WithParamInterface<DataCase> {};

TEST_P(FilesCopyData, CopiesBytesAndKeepsHoles) {
  const DataCase& c = GetParam();
  const fs::path src = dir / "source", dst = dir / "copy";
  // The odd 17 bytes make the last piece a short one: in pieces of 1 MiB the chunk is three full
  // pieces and 17 bytes, and in pieces of 1000 bytes it ends with 745.
  const std::string chunk = testing::pseudoRandomBytes(3 * 1024 * 1024 + 17, 7);
  {
    // The inner scope closes the file before its size and block count are taken.
    detail::UniqueFd out(open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (c.sparse) {
      // data, a 40 MiB hole, data, and a trailing 20 MiB hole
      ASSERT_EQ(pwrite(out.get(), chunk.data(), chunk.size(), 0),
                static_cast<ssize_t>(chunk.size()));
      ASSERT_EQ(pwrite(out.get(), chunk.data(), chunk.size(), 40 << 20),
                static_cast<ssize_t>(chunk.size()));
      // Extends the file without writing. Data now lies at 0 and at 40 MiB, about 3 MiB each, and
      // a hole of about 37 MiB follows each piece. A copy that stopped after the last data would
      // be about 43 MiB long and fail the size check.
      ASSERT_EQ(ftruncate(out.get(), (80 << 20)), 0);
    } else {
      ASSERT_EQ(write(out.get(), chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
  }
  const struct stat before = lstatOf(src);
  if (c.sparse) {
    // st_blocks counts units of 512 bytes. Fewer allocated bytes than the file's size shows that
    // the source really has holes; otherwise the check at the end would prove nothing.
    ASSERT_LT(before.st_blocks * 512, before.st_size) << "this file system keeps no holes";
  }

  // kBest is tested through copyItem, where the chunk size serves just as a yes or no for
  // write-back. The other methods are forced on two open descriptors, and there the chunk size is
  // passed on as it is.
  if (c.method == detail::DataMethod::kBest) {
    ASSERT_TRUE(copyItem(src, dst, CopyOptions{.startWriteback = c.writebackChunk > 0}).ok());
  } else {
    detail::UniqueFd in(open(src.c_str(), O_RDONLY));
    detail::UniqueFd out(open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    bool failedOnRead = false;
    ASSERT_EQ(
        detail::copyFileData(in.get(), out.get(), before, c.method, failedOnRead, c.writebackChunk),
        0);
  }
  const struct stat after = lstatOf(dst);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(readFile(dst), readFile(src));
  // The slack of 64 blocks is 32 KiB, far less than either hole.
  if (c.sparse) {
    // Allow a little for block rounding; a filled hole would add 60 MiB.
    EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "holes were filled";
  }
}

// The values are label, method, sparse and chunk size, which is 0 where left out. The 1 in the
// kBest rows merely switches write-back on. The chunk of 1000 bytes is no multiple of a disk
// block, so pieces begin and end in the middle of blocks.
INSTANTIATE_TEST_SUITE_P(
    Methods, FilesCopyData,
    ::testing::Values(
        DataCase{"best_dense", detail::DataMethod::kBest, false},
        DataCase{"best_sparse", detail::DataMethod::kBest, true},
        DataCase{"range_dense", detail::DataMethod::kCopyFileRange, false},
        DataCase{"range_sparse", detail::DataMethod::kCopyFileRange, true},
        DataCase{"readwrite_dense", detail::DataMethod::kReadWrite, false},
        DataCase{"readwrite_sparse", detail::DataMethod::kReadWrite, true},
        DataCase{"best_dense_writeback", detail::DataMethod::kBest, false, 1},
        DataCase{"best_sparse_writeback", detail::DataMethod::kBest, true, 1},
        DataCase{"range_dense_in_pieces", detail::DataMethod::kCopyFileRange, false, 1 << 20},
        DataCase{"range_sparse_in_pieces", detail::DataMethod::kCopyFileRange, true, 1 << 20},
        DataCase{"readwrite_sparse_in_pieces", detail::DataMethod::kReadWrite, true, 1000}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FilesCopy, RefusesASocketClearly) {
  const fs::path socketPath = dir / "control.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array, so the length is bounded. A temporary folder with a very long
  // path would have its name cut off here, and the socket would not be where the test looks for
  // it.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind is what creates the socket's item in the file system; it stays there after the descriptor
  // is closed.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const Status status = copyItem(socketPath, dir / "copy.sock");
  close(fd);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::not_supported);
  EXPECT_EQ(status.error().path, socketPath.string());
  EXPECT_NE(
      status.error().description.find("“control.sock” couldn’t be copied because it is a socket"),
      std::string::npos)
      << status.error().description;
  // symlink_status does not follow links, so anything left under the target's name would be seen,
  // even a dangling link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "copy.sock")));
}

TEST_F(FilesCopy, NeverWritesOverAnExistingItem) {
  writeFile(dir / "file", "old");
  fs::create_directory(dir / "folder");
  writeFile(dir / "folder" / "inside", "old");
  fs::create_directory(dir / "empty-folder");
  // A dangling link is the tricky target: a check that follows links finds nothing there, and
  // creating a file through it would make "elsewhere". The last line of the test checks that this
  // did not happen.
  fs::create_symlink(dir / "elsewhere", dir / "link");
  writeFile(dir / "new-file", "new");
  fs::create_directory(dir / "new-folder");

  for (const char* source : {"new-file", "new-folder"}) {
    for (const char* target : {"file", "folder", "empty-folder", "link"}) {
      const Status status = copyItem(dir / source, dir / target);
      ASSERT_FALSE(status.ok()) << source << " onto " << target;
      EXPECT_EQ(status.error().code, std::errc::file_exists) << source << " onto " << target;
    }
  }
  EXPECT_EQ(readFile(dir / "file"), "old");
  EXPECT_EQ(testing::namesIn(dir / "folder"), std::vector<std::string>{"inside"});
  EXPECT_TRUE(testing::namesIn(dir / "empty-folder").empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "elsewhere")));
}

TEST_F(FilesCopy, AMissingSourceIsReportedByName) {
  const Status status = copyItem(dir / "gone.txt", dir / "copy.txt");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(status.error().description, "“gone.txt” couldn’t be copied because it doesn’t exist.");
}

// Permission bits do not stop root, so the copy runs through runUnprivileged. Code, path and
// description are joined into one string, and a single comparison covers the three. The path has
// to be that of secret.txt itself, not of the tree given to copyItem.
TEST_F(FilesCopy, AnUnreadableFileDeepInAFolderFailsNamingThatFile) {
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "a" / "b");
  writeFile(tree / "a" / "readable", "ok");
  writeFile(tree / "a" / "b" / "secret.txt", "hidden", 0000);
  fs::create_directory(dir / "out");
  const std::string result = testing::runUnprivileged(dir / "out", [&] {
    const Status status = copyItem(tree, dir / "out" / "tree");
    if (status.ok()) return std::string("copied");
    return std::to_string(status.error().code.value()) + "|" + status.error().path + "|" +
           status.error().description;
  });
  EXPECT_EQ(result,
            std::to_string(EACCES) + "|" + (tree / "a" / "b" / "secret.txt").string() +
                "|“secret.txt” couldn’t be copied because you don’t have permission to access it.");
}

// The links a and b point at each other, so looking up a/file cannot end, and the system gives up
// with ELOOP.
TEST_F(FilesCopy, ALoopInTheSourcePathFailsInsteadOfHanging) {
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  const Status status = copyItem(dir / "a" / "file", dir / "copy");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, std::errc::too_many_symbolic_link_levels);
}

// Names that trip up shells and careless string handling.
struct NameCase {
  const char* label;
  std::string name;
};
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.label;
}

class FilesCopyNames : public FilesCopy, public ::testing::WithParamInterface<NameCase> {};

// Each name is copied twice, as the item passed to copyItem and as an entry met inside a folder,
// since the name may take a different way through the code in each case.
TEST_P(FilesCopyNames, CopiesTheNameExactly) {
  const std::string& name = GetParam().name;
  fs::create_directory(dir / "in");
  writeFile(dir / "in" / name, "content of " + name);
  fs::create_directory(dir / "in" / (name + ".d"));
  ASSERT_TRUE(copyItem(dir / "in" / name, dir / name).ok());  // the item itself
  ASSERT_TRUE(copyItem(dir / "in", dir / "out").ok());        // and inside a folder
  EXPECT_EQ(readFile(dir / name), "content of " + name);
  EXPECT_EQ(readFile(dir / "out" / name), "content of " + name);
  EXPECT_TRUE(fs::is_directory(dir / "out" / (name + ".d")));
}

// The long name has 252 bytes so that it still fits with the ".d" added by the test: 254, under
// the usual limit of 255. The labels are needed because test names cannot hold such characters.
INSTANTIATE_TEST_SUITE_P(Names, FilesCopyNames,
                         ::testing::Values(NameCase{"utf8", "Über Café – 写真 📁.txt"},
                                           NameCase{"newline", "line\nbreak"},
                                           NameCase{"dash", "-rf"},
                                           NameCase{"double_dash", "--help"},
                                           NameCase{"spaces", " leading and trailing "},
                                           NameCase{"long", std::string(252, 'n')},
                                           NameCase{"not_utf8", "\xff\xfe not UTF-8"}),
                         [](const auto& info) { return std::string(info.param.label); });

// 255 bytes is the usual limit for one name. A copy that wrote to a temporary name made by adding
// a suffix to this one would fail.
TEST_F(FilesCopy, ANameOf255BytesCopies) {
  const std::string name(255, 'x');
  writeFile(dir / name, "long");
  fs::create_directory(dir / "out");
  ASSERT_TRUE(copyItem(dir / name, dir / "out" / name).ok());
  EXPECT_EQ(readFile(dir / "out" / name), "long");
}

// Files deleted while the copy runs: the copy either completes or fails
// naming a vanished file; it never crashes or reports something else.
TEST_F(FilesCopy, FilesVanishingDuringTheCopyFailCleanly) {
  const fs::path tree = dir / "tree";
  fs::create_directory(tree);
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i)
    writeFile(tree / std::string("f").append(std::to_string(i)), std::string(8192, 'v'));
  std::atomic<bool> started{false};
  std::thread deleter([&] {
    while (!started) std::this_thread::yield();
    // Removes the odd numbers from 399 down to 1, so 200 of the 400 files stay.
    for (int i = kFiles - 1; i >= 0; i -= 2)
      fs::remove(tree / std::string("f").append(std::to_string(i)));
  });
  // Released right before the copy, so that starting the thread does not use up the time in which
  // deleting and copying overlap.
  started = true;
  const Status status = copyItem(tree, dir / "copy");
  // Joined before any check: destroying a thread that is still joinable ends the program, and the
  // files must not change during the checks.
  deleter.join();
  if (!status.ok()) {
    EXPECT_TRUE(status.error().code == std::errc::no_such_file_or_directory ||
                status.error().code == errnoCode(ESTALE))
        << status.error().description;
    EXPECT_EQ(fs::path(status.error().path).parent_path(), tree);
  } else {
    // How many files arrived depends on timing and is not checked. Those that did must be whole: a
    // file cut short would mean that a loss went unreported.
    for (const auto& entry : fs::directory_iterator(dir / "copy")) {
      EXPECT_EQ(readFile(entry.path()), std::string(8192, 'v'));
    }
  }
}

}  // namespace
}  // namespace tessel::files
