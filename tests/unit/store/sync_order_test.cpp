// The order in which an add and an export ask the kernel to write, sync and
// rename, read from strace's record of a helper program doing them: the
// copy's data and its staging folder must be on the disk before the rename
// publishes it, the folder renamed in synced after, and on an export the
// destination durable before the stored item is removed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/shelf_storage.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::pseudoRandomBytes;
using testing::writeFile;

struct Call {
  std::string name;
  std::string args;
  long result = 0;
};

// The paths strace's -y shows for descriptors ("3</a/b>"), in order.
std::vector<std::string> descriptorPaths(const std::string& args) {
  std::vector<std::string> paths;
  for (std::size_t at = args.find("</"); at != std::string::npos; at = args.find("</", at)) {
    const std::size_t end = args.find('>', at);
    if (end == std::string::npos) break;
    paths.push_back(args.substr(at + 1, end - at - 1));
    at = end;
  }
  return paths;
}

// The quoted strings of a call's arguments, in order.
std::vector<std::string> quoted(const std::string& args) {
  std::vector<std::string> texts;
  for (std::size_t at = args.find('"'); at != std::string::npos; at = args.find('"', at + 1)) {
    const std::size_t end = args.find('"', at + 1);
    if (end == std::string::npos) break;
    texts.push_back(args.substr(at + 1, end - at - 1));
    at = end;
  }
  return texts;
}

bool isBelow(const std::string& path, const fs::path& folder) {
  return path.starts_with(folder.string() + "/");
}

class SyncOrderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    fs::create_directories(store);
    fs::create_directories(sources / "tree" / "inner");
    fs::create_directories(out);
    writeFile(sources / "report.bin", pseudoRandomBytes(3 << 20, 1));
    writeFile(sources / "tree" / "a.txt", "a");
    writeFile(sources / "tree" / "inner" / "b.bin", pseudoRandomBytes(1 << 20, 2));
  }

  std::string scheme() const { return GetParam(); }

  // Runs the helper under strace and reads back every call it made.
  std::vector<Call> trace(const std::vector<std::string>& helperArgs) {
    const fs::path log = dir / "trace.txt";
    std::vector<std::string> argv = {
        "strace", "-f", "-y", "-qq", "-s", "4096", "-o", log.string(), "-e",
        "trace=write,pwrite64,copy_file_range,ioctl,fsync,fdatasync,syncfs,renameat2,rename,"
        "linkat,unlink,unlinkat,rmdir,mkdir,mkdirat,openat",
        // LeakSanitizer cannot run under ptrace: in a sanitizer build the
        // helper would fail at its end for that alone.
        "-E", "ASAN_OPTIONS=detect_leaks=0", "--", TESSEL_TRACE_HELPER};
    argv.insert(argv.end(), helperArgs.begin(), helperArgs.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      execvp("strace", raw.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    std::vector<Call> calls;
    std::ifstream in(log);
    // A call that another thread's interrupts is split in two lines,
    // "<pid> name(args <unfinished ...>" and "<pid> <... name resumed>args) =
    // result": joined, it counts where it ended.
    std::map<std::string, std::string> unfinished;
    for (std::string line; std::getline(in, line);) {
      const std::string pid = line.substr(0, line.find(' '));
      if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
        unfinished[pid] = line.substr(0, cut);
        continue;
      }
      if (const std::size_t resumed = line.find(" resumed>"); resumed != std::string::npos) {
        const auto begun = unfinished.find(pid);
        if (begun == unfinished.end()) continue;
        // The rest is ")", strace's padding, then "= result".
        std::string rest = line.substr(resumed + 9);
        const std::size_t result = rest.find("= ");
        line = begun->second + ") " + (result == std::string::npos ? rest : rest.substr(result));
        unfinished.erase(begun);
      }
      // "<pid>  name(args) = result"
      const std::size_t open = line.find('(');
      const std::size_t equals = line.rfind(") = ");
      if (open == std::string::npos || equals == std::string::npos || equals < open) continue;
      std::size_t start = line.find_first_not_of("0123456789 ");
      Call call{line.substr(start, open - start), line.substr(open + 1, equals - open - 1),
                std::strtol(line.c_str() + equals + 4, nullptr, 10)};
      calls.push_back(std::move(call));
    }
    EXPECT_FALSE(calls.empty()) << "strace recorded nothing (ptrace not allowed here?)";
    return calls;
  }

  // Where a call put bytes: the destination of a write, a copy or a clone.
  static std::optional<std::string> written(const Call& call) {
    const std::vector<std::string> paths = descriptorPaths(call.args);
    if ((call.name == "write" || call.name == "pwrite64") && call.result > 0 && !paths.empty())
      return paths[0];
    if (call.name == "copy_file_range" && call.result > 0 && paths.size() >= 2) return paths[1];
    if (call.name == "ioctl" && call.args.find("FICLONE") != std::string::npos &&
        call.result == 0 && !paths.empty())
      return paths[0];
    return std::nullopt;
  }

  static std::size_t indexOfRename(const std::vector<Call>& calls, const fs::path& to) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto names = quoted(calls[i].args);
      if (calls[i].name == "renameat2" && calls[i].result == 0 && names.size() == 2 &&
          names[1] == to.string())
        return i;
    }
    ADD_FAILURE() << "no rename to " << to;
    return calls.size();
  }

  static fs::path renamedFrom(const std::vector<Call>& calls, std::size_t rename) {
    return rename < calls.size() ? fs::path(quoted(calls[rename].args)[0]) : fs::path();
  }

  static std::vector<std::size_t> syncsOf(const std::vector<Call>& calls, const std::string& name,
                                          const fs::path& path) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto paths = descriptorPaths(calls[i].args);
      if (calls[i].name == name && calls[i].result == 0 && !paths.empty() && paths[0] == path)
        found.push_back(i);
    }
    return found;
  }

  // The copy at `staging` (a staging folder or a staged item) is durable
  // before `rename`: by one syncfs after its last byte, or by an fsync of
  // each file after its bytes and of each folder after its contents. A lone
  // file is synced by its own fsync under either scheme.
  void expectDurableBefore(const std::vector<Call>& calls, const fs::path& staging,
                           const fs::path& folder, std::size_t rename, bool loneFile = false) {
    std::map<std::string, std::size_t> lastWrite;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (auto path = written(calls[i]); path && (*path == staging || isBelow(*path, staging))) {
        lastWrite[*path] = i;
        EXPECT_LT(i, rename) << "written after the rename: " << calls[i].args;
      }
    }
    ASSERT_FALSE(lastWrite.empty()) << "no bytes seen going into " << staging;
    std::size_t lastByte = 0;
    for (const auto& [path, at] : lastWrite) lastByte = std::max(lastByte, at);

    if (loneFile) {
      EXPECT_TRUE(syncsOf(calls, "syncfs", folder).empty()) << "a syncfs for one file";
    } else if (scheme() == "filesystem") {
      // The first syncfs after the copy's last byte: a batch may be made
      // durable by more than one, and an earlier one proves nothing.
      const auto syncs = syncsOf(calls, "syncfs", folder);
      ASSERT_FALSE(syncs.empty()) << "no syncfs of " << folder;
      const auto sync =
          std::find_if(syncs.begin(), syncs.end(), [&](std::size_t i) { return i > lastByte; });
      ASSERT_NE(sync, syncs.end()) << "no syncfs after the last byte was in";
      EXPECT_LT(*sync, rename) << "renamed before the sync";
      return;
    }
    // Each file after its bytes; each folder (the staging one last) after
    // everything below it.
    std::map<std::string, std::size_t> synced;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto paths = descriptorPaths(calls[i].args);
      if (calls[i].name == "fsync" && calls[i].result == 0 && !paths.empty() &&
          (paths[0] == staging || isBelow(paths[0], staging)))
        synced.emplace(paths[0], i);
    }
    for (const auto& [path, at] : lastWrite) {
      ASSERT_TRUE(synced.contains(path)) << path << " never synced";
      EXPECT_GT(synced[path], at) << path << " synced before its last byte";
    }
    for (const auto& [path, at] : synced) {
      EXPECT_LT(at, rename) << path << " synced after the rename";
      for (const auto& [inner, innerAt] : synced) {
        if (isBelow(inner, path)) {
          EXPECT_LT(innerAt, at) << path << " synced before " << inner;
        }
      }
    }
    ASSERT_TRUE(synced.contains(staging.string())) << "the staging folder was never synced";
  }

  // The folder the copy was renamed in is synced after the rename.
  void expectFolderSyncedAfter(const std::vector<Call>& calls, const fs::path& folder,
                               std::size_t rename) {
    const auto syncs = syncsOf(calls, "fsync", folder);
    EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(), [&](std::size_t i) { return i > rename; }))
        << folder << " was not synced after the rename";
  }

  testing::TempDir dir;
  fs::path store = dir / "Items";
  fs::path state = dir / "state";
  fs::path sources = dir / "sources";
  fs::path out = dir / "Desktop";
};

TEST_P(SyncOrderTest, AnAddIsOnTheDiskBeforeItsRenameAndTheStoreAfter) {
  const std::vector<Call> calls =
      trace({"insert", store.string(), state.string(), scheme(), (sources / "report.bin").string(),
             (sources / "tree").string()});
  std::vector<fs::path> containers;
  for (const auto& entry : fs::directory_iterator(store)) containers.push_back(entry.path());
  ASSERT_EQ(containers.size(), 2u);
  std::size_t lastRename = 0;
  for (const fs::path& container : containers) {
    SCOPED_TRACE(container.string());
    const std::size_t rename = indexOfRename(calls, container);
    const fs::path staging = renamedFrom(calls, rename);
    EXPECT_EQ(staging, store / std::string(".").append(container.filename().native()));
    expectDurableBefore(calls, staging, store, rename);
    lastRename = std::max(lastRename, rename);
  }
  expectFolderSyncedAfter(calls, store, lastRename);
}

// A batch of many, copied on several threads: each copy is on the disk
// before its own rename, however the batch's syncs fall.
TEST_P(SyncOrderTest, EveryCopyOfALargeBatchIsOnTheDiskBeforeItsRename) {
  std::vector<std::string> args = {"insert", store.string(), state.string(), scheme()};
  for (int i = 0; i < 300; ++i) {
    const fs::path file = sources / "many" / std::to_string(i);
    fs::create_directories(file.parent_path());
    writeFile(file, pseudoRandomBytes(4096, static_cast<unsigned>(i)));
    args.push_back(file.string());
  }
  const std::vector<Call> calls = trace(args);
  std::vector<fs::path> containers;
  for (const auto& entry : fs::directory_iterator(store)) containers.push_back(entry.path());
  ASSERT_EQ(containers.size(), 300u);
  std::size_t lastRename = 0;
  for (const fs::path& container : containers) {
    SCOPED_TRACE(container.string());
    const std::size_t rename = indexOfRename(calls, container);
    expectDurableBefore(calls, renamedFrom(calls, rename), store, rename);
    lastRename = std::max(lastRename, rename);
    if (HasFatalFailure() || HasNonfatalFailure()) break;  // one item's story is enough
  }
  expectFolderSyncedAfter(calls, store, lastRename);
}

// One file alone (a drop's first batch) is synced by itself, not with the
// whole file system.
TEST_P(SyncOrderTest, AnAddOfOneFileIsSyncedByItself) {
  const std::vector<Call> calls = trace(
      {"insert", store.string(), state.string(), scheme(), (sources / "report.bin").string()});
  std::vector<fs::path> containers;
  for (const auto& entry : fs::directory_iterator(store)) containers.push_back(entry.path());
  ASSERT_EQ(containers.size(), 1u);
  const std::size_t rename = indexOfRename(calls, containers.front());
  expectDurableBefore(calls, renamedFrom(calls, rename), store, rename, true);
  expectFolderSyncedAfter(calls, store, rename);
}

TEST_P(SyncOrderTest, AnExportIsOnTheDiskBeforeTheStoredItemGoes) {
  for (const char* name : {"report.bin", "tree"}) {
    SCOPED_TRACE(name);
    Result<ShelfEntry> stored = ShelfStorage(store, state).insert(sources / name);
    ASSERT_TRUE(stored.ok());
    const fs::path destination = out / name;
    const std::vector<Call> calls =
        trace({"export", store.string(), state.string(), scheme(),
               stored.value().container().string(), destination.string()});
    const std::size_t rename = indexOfRename(calls, destination);
    const fs::path staging = renamedFrom(calls, rename);
    EXPECT_EQ(staging.parent_path(), out);
    EXPECT_TRUE(staging.filename().string().starts_with(".tessel-")) << staging;
    expectDurableBefore(calls, staging, out, rename, std::string(name) == "report.bin");
    const auto folderSyncs = syncsOf(calls, "fsync", out);
    ASSERT_FALSE(folderSyncs.empty());
    const std::size_t durable = folderSyncs.back();
    EXPECT_GT(durable, rename);

    // Only then does anything of the stored item go: renamed out of the
    // listing, then deleted.
    std::size_t removals = 0;
    const fs::path& container = stored.value().container();
    const fs::path hidden = store / std::string(".").append(container.filename().native());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto paths = descriptorPaths(calls[i].args);
      const auto names = quoted(calls[i].args);
      const auto touches = [&](const fs::path& item) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return p == item || isBelow(p, item); }) ||
               (!paths.empty() && paths[0] == store && !names.empty() &&
                names[0] == item.filename().string());
      };
      const bool removing =
          calls[i].name == "unlinkat" || calls[i].name == "rmdir" || calls[i].name == "renameat2";
      if (removing && (touches(container) || touches(hidden))) {
        ++removals;
        EXPECT_GT(i, durable) << "removed before the export was durable: " << calls[i].args;
      }
    }
    EXPECT_GT(removals, 0u) << "the stored item was not removed";
    EXPECT_FALSE(fs::exists(stored.value().container()));

    // The staging's note is on the disk before the staging is made, and
    // goes only once the export is durable.
    const fs::path note = state / "Exports" / staging.filename().string().substr(8);
    const auto noteSyncs = syncsOf(calls, "fsync", note);
    const auto notesFolderSyncs = syncsOf(calls, "fsync", note.parent_path());
    ASSERT_FALSE(noteSyncs.empty()) << "no note of " << staging;
    ASSERT_FALSE(notesFolderSyncs.empty());
    std::size_t made = calls.size(), unnoted = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto paths = descriptorPaths(calls[i].args);
      const auto names = quoted(calls[i].args);
      const bool names_staging =
          std::any_of(paths.begin(), paths.end(),
                      [&](const std::string& p) { return p == staging || isBelow(p, staging); }) ||
          std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n == staging.filename().string() || n == staging.string();
          });
      // The note's own bytes name the staging too; they are not the staging.
      const bool writesNote = !paths.empty() && paths[0] == note;
      if (names_staging && !writesNote && made == calls.size()) made = i;
      if (calls[i].name == "unlink" && !names.empty() && names[0] == note.string()) unnoted = i;
    }
    EXPECT_LT(noteSyncs.front(), made);
    EXPECT_LT(notesFolderSyncs.front(), made);
    ASSERT_LT(unnoted, calls.size()) << "the note was not removed";
    EXPECT_GT(unnoted, durable);
    EXPECT_FALSE(fs::exists(note));
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SyncOrderTest, ::testing::Values("filesystem", "each"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tessel
