/*
 * Drives real exports of stored items into a temporary receiver folder and checks what both ends
 * hear about each write. A test stores an item, builds an export with one callback that allows or
 * refuses and another that hears the end, then calls write with a target and a completion. All
 * three callbacks record into one Outcome. For an allowed write, permission is asked on the main
 * thread before write returns, the completion runs on a pool thread, and the finish arrives on the
 * main thread. Such tests therefore spin until the finish is counted before they let the Outcome
 * go.
 */
#include "transfer/shelf_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "platform/dispatch.h"
#include "store/shelf_storage.h"
#include "tests/unit/platform/spin_until.h"
#include "tests/support/temporary_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::drainMainQueue;
using testing::spinUntil;

// A file that cannot be opened gives an empty string, so a match with non-empty text also proves
// that the file exists.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShelfExportTest : public ::testing::Test {
 protected:
  ShelfExportTest() : storage_(root() / "Items", root() / "state") {
    fs::create_directories(root() / "sources");
    fs::create_directories(destination());
  }

  fs::path root() const { return fs::path(dir_.path().toStdString()); }
  fs::path destination() const { return root() / "receiver"; }

  ShelfEntry store(const std::string& name, const std::string& content = "hello\n") {
    const fs::path source = root() / "sources" / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before insert reads it.
    std::ofstream(source) << content;
    Result<ShelfEntry> entry = storage_.insert(source);
    EXPECT_TRUE(entry.ok());
    return entry.value();
  }

  // What one write did, seen from both of its ends.
  struct Outcome {
    // Guards events only. The plain fields below are written before the matching counter goes up,
    // so a test may read them once it has seen the count.
    std::mutex mutex;
    std::vector<std::string> events;  // in the order they happened
    std::optional<PlatformError> completionError;
    std::optional<PlatformError> finishedError;
    // Each flag starts at the opposite of what an allowed write should leave, so a callback that
    // never ran fails the check too.
    bool beginOnMain = false;
    bool completionOnMain = true;
    bool finishedOnMain = false;
    // Counts rather than flags, so that a callback run twice shows as 2.
    std::atomic<int> completions{0};
    std::atomic<int> finishes{0};

    void note(const std::string& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
    }
  };

  // Both callbacks keep a reference to the outcome, so it must outlive the write and not just the
  // export returned here.
  ShelfExport exportOf(const ShelfEntry& entry, Outcome& outcome, bool allow) {
    return ShelfExport(
        storage_, entry,
        [&outcome, allow] {
          outcome.beginOnMain = isMainThread();
          outcome.note("begin");
          return allow;
        },
        [&outcome](std::optional<PlatformError> error) {
          outcome.finishedOnMain = isMainThread();
          outcome.finishedError = error;
          outcome.note("finished");
          // Goes up last: a test that spins on this count reads the error and the events as soon
          // as it sees 1.
          ++outcome.finishes;
        });
  }

  static ShelfExport::Completion completionOf(Outcome& outcome) {
    return [&outcome](std::optional<PlatformError> error) {
      outcome.completionOnMain = isMainThread();
      outcome.completionError = error;
      outcome.note("completion");
      ++outcome.completions;
    };
  }

  // Must stay declared before storage_: members are built in this order, and the storage's paths
  // come from root(), which reads dir_.
  test::TemporaryFolder dir_;
  ShelfStorage storage_;
};

TEST_F(ShelfExportTest, PromisesTheStoredNameUnderTheItemsOwnTypeOrGenericData) {
  struct Case {
    const char* what;
    std::function<ShelfEntry()> make;
    const char* mimeType;
    const char* fileName;
  };
  // The items are made in the loop, not in the table, so a failure while storing one is reported
  // under its own trace.
  const Case cases[] = {
      {"plain text", [&] { return store("notes.txt"); }, "text/plain", "notes.txt"},
      // Its own bytes, and its type from its own content: a text round trip
      // of the name would find no such file.
      {"a name that is not UTF-8",
       [&] { return store("caf\xe9", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"); }, "application/pdf",
       "caf\xe9"},
      {"a folder",
       [&] {
         fs::create_directories(root() / "sources/Photos/inner");
         return storage_.insert(root() / "sources/Photos").value();
       },
       "application/octet-stream", "Photos"},
      {"a named pipe",
       [&] {
         ::mkfifo((root() / "sources/pipe").c_str(), 0600);
         // Nothing ever writes to this pipe, so code that opened it for an ordinary blocking read
         // would hang the test here.
         return storage_.insert(root() / "sources/pipe").value();
       },
       "application/octet-stream", "pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShelfEntry entry = c.make();
    // The callbacks can be empty because only the promise is asked for and no write starts.
    const FilePromise promise = ShelfExport(storage_, entry, {}, {}).promise();
    EXPECT_EQ(promise.mimeType, c.mimeType);
    EXPECT_EQ(promise.fileName, c.fileName);
  }
}

TEST_F(ShelfExportTest, EveryExportWritesOnTheOneNamedPool) {
  QThreadPool& first = ShelfExport::queue();
  EXPECT_EQ(&first, &ShelfExport::queue());
  EXPECT_EQ(first.objectName(), "Tessel transfers");
}

TEST_F(ShelfExportTest, AnAllowedWriteCopiesCompletesOnThePoolThenFinishesOnTheMainThread) {
  const ShelfEntry entry = store("report.txt", "the whole report\n");
  Outcome outcome;
  const fs::path target = destination() / "report.txt";
  // The export is a temporary that is gone after this statement, while its copy may still be
  // queued or running on the pool.
  exportOf(entry, outcome, true).write(target, completionOf(outcome));
  {
    // The pool may be adding "completion" at this moment, hence the lock. The check on the first
    // event holds whether or not that has happened yet.
    std::lock_guard lock(outcome.mutex);
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.front(), "begin") << "asked before write returns";
  }
  ASSERT_TRUE(spinUntil([&] { return outcome.finishes.load() == 1; }));

  EXPECT_EQ(outcome.events, (std::vector<std::string>{"begin", "completion", "finished"}));
  EXPECT_TRUE(outcome.beginOnMain);
  EXPECT_FALSE(outcome.completionOnMain);
  EXPECT_TRUE(outcome.finishedOnMain);
  EXPECT_EQ(outcome.completionError, std::nullopt);
  EXPECT_EQ(outcome.finishedError, std::nullopt);
  EXPECT_EQ(contentOf(target), "the whole report\n");
  EXPECT_TRUE(fs::exists(entry.file())) << "removing it is the controller's decision";
}

TEST_F(ShelfExportTest, ARefusedWriteIsACancellationAndNeverFinishes) {
  const ShelfEntry entry = store("report.txt");
  Outcome outcome;
  const fs::path target = destination() / "report.txt";
  exportOf(entry, outcome, false).write(target, completionOf(outcome));
  // Answered at once, on the main thread, without a job on the pool.
  EXPECT_EQ(outcome.events, (std::vector<std::string>{"begin", "completion"}));
  EXPECT_TRUE(outcome.completionOnMain);
  // Lets a stray job run to its end and then delivers whatever it posted to the main thread, so
  // that a finish count of zero means none was sent.
  ShelfExport::queue().waitForDone();
  drainMainQueue();

  EXPECT_EQ(outcome.completions.load(), 1);
  ASSERT_TRUE(outcome.completionError);
  EXPECT_EQ(outcome.completionError->code, std::errc::operation_canceled);
  EXPECT_EQ(outcome.finishes.load(), 0);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ShelfExportTest, TheCopyWaitsForNothingOnTheMainThread) {
  // The main thread serves no events here: a write that needed it before
  // copying would never finish while it waits.
  const ShelfEntry entry = store("report.txt", "the whole report\n");
  Outcome outcome;
  const fs::path target = destination() / "report.txt";
  exportOf(entry, outcome, true).write(target, completionOf(outcome));
  // Blocks without serving main-thread events, for at most ten seconds, so a copy that depends on
  // this thread fails the test instead of hanging it.
  ASSERT_TRUE(ShelfExport::queue().waitForDone(10000));
  EXPECT_EQ(outcome.completions.load(), 1);
  EXPECT_EQ(contentOf(target), "the whole report\n");
  // The finish needs the main thread, which is served again here. Waiting for it also keeps the
  // outcome alive until its last use.
  ASSERT_TRUE(spinUntil([&] { return outcome.finishes.load() == 1; }));
}

TEST_F(ShelfExportTest, AnExistingItemAtTheDestinationIsKeptAndBothEndsHearTheSameError) {
  const ShelfEntry entry = store("report.txt", "from the shelf\n");
  const fs::path target = destination() / "report.txt";
  std::ofstream(target) << "already here\n";
  Outcome outcome;
  exportOf(entry, outcome, true).write(target, completionOf(outcome));
  ASSERT_TRUE(spinUntil([&] { return outcome.finishes.load() == 1; }));

  ASSERT_TRUE(outcome.completionError);
  // The completion's error is known to be set by now, so equality also proves that the finish
  // received one.
  EXPECT_EQ(outcome.finishedError, outcome.completionError);
  EXPECT_EQ(contentOf(target), "already here\n");
  // Only the file that was there before may remain; a leftover staging copy would make the count
  // 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(destination()), fs::directory_iterator()), 1)
      << "no staging copy left behind";
}

TEST_F(ShelfExportTest, AWriteOutlivesTheExportThatStartedIt) {
  const ShelfEntry entry = store("report.txt");
  Outcome outcome;
  const fs::path target = destination() / "report.txt";
  {
    // The inner scope drops the test's only reference as soon as write returns, without waiting
    // for the copy.
    auto shelfExport = std::make_shared<ShelfExport>(exportOf(entry, outcome, true));
    shelfExport->write(target, completionOf(outcome));
  }
  ASSERT_TRUE(spinUntil([&] { return outcome.finishes.load() == 1; }));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(ShelfExportTest, WritesOfSeveralItemsRunSideBySide) {
  // Each write holds its pool thread until both have started. Run one at a
  // time, the first would wait for a second that cannot start, and give up.
  // Two writes, so that the two threads of a 2-core machine's pool suffice.
  constexpr int kWrites = 2;
  if (ShelfExport::queue().maxThreadCount() < kWrites) GTEST_SKIP() << "pool too small here";
  std::atomic<int> started{0};
  std::atomic<int> sawTheOther{0};
  std::promise<void> allStarted;
  // Each completion waits on its own copy of the shared future; a plain future cannot be copied
  // into both.
  std::shared_future<void> gate = allStarted.get_future().share();
  // An Outcome holds a mutex and atomics and cannot be moved. Behind pointers, each keeps its
  // address while the vector grows, which the callbacks' references rely on.
  std::vector<std::unique_ptr<Outcome>> outcomes;
  for (int i = 0; i < kWrites; ++i) {
    outcomes.push_back(std::make_unique<Outcome>());
    const ShelfEntry entry = store("item" + std::to_string(i));
    Outcome& outcome = *outcomes.back();
    exportOf(entry, outcome, true)
        .write(destination() / ("item" + std::to_string(i)),
               [&, gate](std::optional<PlatformError> e) {
                 // The atomic increment returns 2 to exactly one thread, so the promise is set
                 // once; setting it a second time would throw.
                 if (++started == kWrites) allStarted.set_value();
                 // Bounded, so that a pool running one write at a time fails
                 // rather than hangs.
                 if (gate.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
                   ++sawTheOther;
                 }
                 completionOf(outcome)(e);
               });
  }
  // Both finishes must be in before the test returns, since the callbacks refer to its local
  // variables.
  ASSERT_TRUE(spinUntil([&] {
    for (const auto& o : outcomes) {
      if (o->finishes.load() != 1) return false;
    }
    return true;
  }));
  EXPECT_EQ(started.load(), kWrites);
  EXPECT_EQ(sawTheOther.load(), kWrites) << "a write waited in vain: they ran one at a time";
  for (const auto& o : outcomes) EXPECT_EQ(o->completionError, std::nullopt);
}

}  // namespace
}  // namespace tessel
