/*
 * Drives KdePromise over a private D-Bus bus, from the offer of a dragged shelf item to the copy
 * in the receiver's folder. The fixture offers an item on one connection and calls its object from
 * another; an accepted call goes through the offer's callback to ShelfExport, whose result becomes
 * the D-Bus answer. Calls are served only after dragEnded(true) and until the drop wait has
 * passed. Counters for writes, begins and finishes show how far a call got, so a refusal by the
 * promise can be told from one by the export.
 */
#include "desktop/kde_promise.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "store/shelf_storage.h"
#include "tests/support/private_bus.h"
#include "tests/unit/platform/spin_until.h"
#include "transfer/shelf_export.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::drainMainQueue;
using testing::spinUntil;

// Registered while globals are initialised, so the bus is up before the first test. GoogleTest
// owns the environment and deletes it; the pointer exists only to make the call happen here.
[[maybe_unused]] ::testing::Environment* const bus =
    ::testing::AddGlobalTestEnvironment(new testing::PrivateBus);
using testing::PrivateBus;

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a content
// mismatch.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Counts direct entries only, hidden ones included, so a leftover staging file beside the item
// would raise the number.
std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One shelf item dragged out: its export with a controller's begin (the
// first write goes, any later one is refused, as for an item already being
// exported) and finished, the promise on its own connection, and a caller on
// another, as the receiving program would be.
class KdePromiseTest : public ::testing::Test {
 protected:
  static constexpr const char* kName = "Quarterly Report.pdf";

  // storage_ is built from root(), which reads dir_, so dir_ has to stay declared before it. The
  // fixed seed gives the same 1 MiB (1 << 20 bytes) of content in each run. The temporary ofstream
  // closes at the end of its statement, so the source is complete on disk before insert() takes
  // it.
  KdePromiseTest() : storage_(root() / "Items", root() / "state") {
    fs::create_directories(root() / "sources");
    fs::create_directories(receiver());
    std::mt19937 random(11);
    content_.resize(1 << 20);
    for (char& c : content_) c = static_cast<char>(random());
    std::ofstream(root() / "sources" / kName, std::ios::binary) << content_;
    entry_ = std::make_unique<ShelfEntry>(storage_.insert(root() / "sources" / kName).value());

    shelfExport_ = std::make_shared<ShelfExport>(
        storage_, *entry_,
        [this] {
          ++begins_;
          // exchange returns the old value: the first begin finds false and is let through, later
          // ones find true and are refused. Nothing resets the flag, so this holds even after the
          // first export has finished.
          return !exporting_.exchange(true);
        },
        [this](std::optional<PlatformError> error) {
          // The error is stored before the count goes up, because tests wait for finishes_ and
          // then read finishedError_, which is not atomic itself.
          finishedError_ = error;
          ++finishes_;
        });
  }

  void SetUp() override {
    // Two named connections give the two sides separate unique names on the bus, although both
    // live in this process.
    source_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(PrivateBus::address(), QStringLiteral("source")));
    caller_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(PrivateBus::address(), QStringLiteral("caller")));
    ASSERT_TRUE(source_->isConnected());
    ASSERT_TRUE(caller_->isConnected());
  }

  void TearDown() override {
    // The order matters. The promise goes first, then running copies finish and their queued
    // reports are delivered while the members that the callbacks reach through this still exist.
    // The QDBusConnection handles are dropped before disconnectFromBus, since a remaining handle
    // would keep the connection open.
    promise_.reset();
    ShelfExport::queue().waitForDone();
    drainMainQueue();
    source_.reset();
    caller_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("source"));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
  }

  fs::path root() const { return fs::path(dir_.path().toStdString()); }
  fs::path receiver() const { return root() / "receiver"; }

  // Offers the item the way the drag does: the write is the export's.
  void offer(std::chrono::milliseconds dropWait = KdePromise::kDropWait) {
    promise_ = std::make_unique<KdePromise>(*source_, dropWait);
    ASSERT_TRUE(
        promise_->offer(kName, [this](const std::string& destination, KdePromise::Done done) {
          // Counts calls the promise passed on, whatever the export then decides; begins_ counts
          // the ones that reached the export's begin.
          ++writes_;
          shelfExport_->write(destination, std::move(done));
        }));
    // Read after the offer, because each offer makes a new object path.
    service_ = QString::fromUtf8(promise_->serviceName());
    path_ = QString::fromUtf8(promise_->objectPath());
  }

  // The drag has been dropped: calls are served from now on.
  void offerDropped(std::chrono::milliseconds dropWait = KdePromise::kDropWait) {
    offer(dropWait);
    promise_->dragEnded(true);
  }

  // Calls the drag's object as KDE's file manager does, and waits for the answer.
  QDBusMessage call(const QString& folder) {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, KdePromise::kInterface,
                                                          KdePromise::kMethod);
    message << folder;
    // Asynchronous with a spinning wait, because the object being called lives in this same
    // process: a blocking call would hold up the thread that has to serve it. The limit is 20000
    // ms.
    QDBusPendingCall pending = caller_->asyncCall(message, 20000);
    EXPECT_TRUE(spinUntil([&] { return pending.isFinished(); }));
    return pending.reply();
  }

  // Asks the source connection itself, without a message over the bus, so it can be checked before
  // the drop too.
  bool exported() const { return source_->objectRegisteredAt(path_) != nullptr; }

  // Declared first so that it is built before storage_ and removed after everything that uses its
  // files.
  QTemporaryDir dir_;
  ShelfStorage storage_;
  std::string content_;
  std::unique_ptr<ShelfEntry> entry_;
  std::shared_ptr<ShelfExport> shelfExport_;
  std::atomic<bool> exporting_{false};
  std::atomic<int> begins_{0};
  std::atomic<int> finishes_{0};
  std::atomic<int> writes_{0};
  std::optional<PlatformError> finishedError_;
  std::unique_ptr<QDBusConnection> source_;
  std::unique_ptr<QDBusConnection> caller_;
  std::unique_ptr<KdePromise> promise_;
  QString service_;
  QString path_;
};

TEST_F(KdePromiseTest, TheDragNamesTheConnectionAndAPathOfItsOwn) {
  offer();
  EXPECT_EQ(service_, source_->baseService());
  EXPECT_TRUE(service_.startsWith(u':')) << "a unique name, not a well-known one";
  const QString first = path_;
  EXPECT_TRUE(exported());

  // Offered again without ending the first drag: the new offer alone must withdraw the old object.
  ASSERT_TRUE(promise_->offer(kName, [](const std::string&, KdePromise::Done) {}));
  path_ = QString::fromUtf8(promise_->objectPath());
  EXPECT_NE(path_, first) << "each drag gets its own object";
  EXPECT_TRUE(exported());
  EXPECT_EQ(source_->objectRegisteredAt(first), nullptr) << "the earlier drag's object is gone";
  EXPECT_FALSE(source_->interface()->registeredServiceNames().value().contains(
      QStringLiteral("org.tessel.Tessel")));
}

struct Folder {
  const char* label;
  std::string folder;  // %ROOT% stands for the test's folder
};

// GoogleTest finds this by argument lookup and prints the label in place of the struct's raw
// bytes.
void PrintTo(const Folder& f, std::ostream* os) {
  *os << f.label;
}

// Replaces the first %ROOT% only, 6 being its length; text without it, such as "receiver", comes
// back unchanged.
std::string expand(std::string text, const fs::path& root) {
  const std::size_t at = text.find("%ROOT%");
  if (at != std::string::npos) text.replace(at, 6, root.string());
  return text;
}

class KdePromiseAcceptTest : public KdePromiseTest, public ::testing::WithParamInterface<Folder> {};

TEST_P(KdePromiseAcceptTest, WritesTheItemIntoTheFolderAndAnswersWhenItIsThere) {
  offerDropped();
  // These two folders are made for each parameter, though a single case uses only one of them.
  fs::create_directories(root() / "Grüße ✓");
  fs::create_symlink(receiver(), root() / "link to receiver");
  const std::string folder = expand(GetParam().folder, root());

  const QDBusMessage reply = call(QString::fromStdString(folder));
  // The answer is only sent once the copy is complete.
  const std::string landed = contentOf(fs::path(folder) / kName);

  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(landed, content_);
  // The export's finished callback may arrive after the D-Bus answer, so it is waited for before
  // the counts are checked.
  ASSERT_TRUE(spinUntil([&] { return finishes_.load() == 1; }));
  EXPECT_EQ(begins_.load(), 1);
  EXPECT_EQ(finishedError_, std::nullopt);
  EXPECT_EQ(entriesIn(fs::path(folder)), 1u) << "no staging copy left behind";
}

INSTANTIATE_TEST_SUITE_P(Folders, KdePromiseAcceptTest,
                         ::testing::Values(Folder{"plain", "%ROOT%/receiver"},
                                           Folder{"trailing_slash", "%ROOT%/receiver/"},
                                           Folder{"utf8_name", "%ROOT%/Grüße ✓"},
                                           Folder{"symlink_to_folder", "%ROOT%/link to receiver"}),
                         [](const auto& info) { return std::string(info.param.label); });

class KdePromiseRefuseTest : public KdePromiseTest, public ::testing::WithParamInterface<Folder> {};

TEST_P(KdePromiseRefuseTest, AnswersInvalidArgumentsAndWritesNothing) {
  offerDropped();
  std::ofstream(root() / "a file") << "not a folder\n";
  // Our working folder is the receiver's: a folder that leads there through
  // /proc would be written.
  const fs::path before = fs::current_path();
  fs::current_path(receiver());
  const QDBusMessage reply = call(QString::fromStdString(expand(GetParam().folder, root())));
  // The working folder belongs to the whole process, so it is put back before any check and before
  // later tests run.
  fs::current_path(before);

  EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(QDBusError(reply).type(), QDBusError::InvalidArgs) << reply.errorName().toStdString();
  // Gives a copy that was wrongly started the time to show up in the counts and in the folder.
  ShelfExport::queue().waitForDone();
  drainMainQueue();
  EXPECT_EQ(writes_.load(), 0);
  EXPECT_EQ(begins_.load(), 0);
  EXPECT_EQ(entriesIn(receiver()), 0u);
  EXPECT_TRUE(exported()) << "a bad call does not use up the drag";
}

// The NUL cases pass the length 16, or std::string would end at the NUL already here: 1 + 6 + 9
// characters for nul_first, 6 + 4 + 1 + 5 for nul_inside. Cut at the NUL, they leave an empty text
// and the root's "rec", which does not exist. In proc_by_dot_dot, surplus ".." steps at / stay at
// /, so the path reaches /proc from a shallower temporary folder as well.
INSTANTIATE_TEST_SUITE_P(
    Folders, KdePromiseRefuseTest,
    ::testing::Values(Folder{"empty", ""}, Folder{"relative", "receiver"},
                      Folder{"relative_dot", "./receiver"},
                      Folder{"missing", "%ROOT%/no such folder"}, Folder{"a_file", "%ROOT%/a file"},
                      Folder{"file_url", "file://%ROOT%/receiver"},
                      Folder{"remote_url", "smb://server/share"},
                      Folder{"desktop_url", "desktop:/"},
                      // Folders of whichever process resolves them: ours.
                      Folder{"proc_self_cwd", "/proc/self/cwd"},
                      Folder{"proc_by_double_slash", "//proc/self/cwd/"},
                      Folder{"proc_by_dot_dot", "%ROOT%/../../../../../../../../proc/self/cwd"},
                      Folder{"proc_root", "/proc/self/root%ROOT%/receiver"},
                      // D-Bus strings cannot hold a NUL: the sender's library
                      // cuts the text there, and what is left must still pass.
                      Folder{"nul_first", std::string("\0%ROOT%/receiver", 16)},
                      Folder{"nul_inside", std::string("%ROOT%/rec\0eiver", 16)}),
    [](const auto& info) { return std::string(info.param.label); });

// Begin allows this export and the copy itself fails, so finished runs with an error, and the
// caller gets the same description under the Failed name.
TEST_F(KdePromiseTest, AnItemAlreadyThereIsKeptAndTheCallerHearsTheFailure) {
  offerDropped();
  std::ofstream(receiver() / kName) << "already here\n";
  const QDBusMessage reply = call(QString::fromStdString(receiver().string()));

  EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(reply.errorName(), QStringLiteral("org.tessel.Tessel.Error.Failed"));
  ASSERT_TRUE(spinUntil([&] { return finishes_.load() == 1; }));
  ASSERT_TRUE(finishedError_);
  EXPECT_EQ(reply.errorMessage().toStdString(), finishedError_->description);
  EXPECT_EQ(contentOf(receiver() / kName), "already here\n");
  EXPECT_EQ(entriesIn(receiver()), 1u) << "no staging copy left behind";
}

// The first call is answered before the second is sent, yet the second is still refused, because
// exporting_ stays true. Both calls pass the promise, so writes_ and begins_ reach 2 while
// finishes_ stays at 1. A refusal by begin has its own error name, Cancelled and not Failed.
TEST_F(KdePromiseTest, ASecondCallForTheSameDragIsRefusedByBegin) {
  offerDropped();
  fs::create_directories(root() / "second");
  const QDBusMessage first = call(QString::fromStdString(receiver().string()));
  const QDBusMessage second = call(QString::fromStdString((root() / "second").string()));

  EXPECT_EQ(first.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(second.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(second.errorName(), QStringLiteral("org.tessel.Tessel.Error.Cancelled"));
  ShelfExport::queue().waitForDone();
  drainMainQueue();
  EXPECT_EQ(writes_.load(), 2) << "the transport leaves the decision to begin";
  EXPECT_EQ(begins_.load(), 2);
  EXPECT_EQ(finishes_.load(), 1);
  EXPECT_EQ(entriesIn(root() / "second"), 0u);
}

TEST_F(KdePromiseTest, ACallBeforeTheDropIsRefusedAndTheDropIsStillServed) {
  offer();
  const QDBusMessage early = call(QString::fromStdString(receiver().string()));
  // The object is already registered at this point, so the answer is AccessDenied and not
  // UnknownObject.
  EXPECT_EQ(QDBusError(early).type(), QDBusError::AccessDenied) << early.errorName().toStdString();
  ShelfExport::queue().waitForDone();
  drainMainQueue();
  EXPECT_EQ(writes_.load(), 0);
  EXPECT_EQ(begins_.load(), 0);
  EXPECT_EQ(entriesIn(receiver()), 0u);

  promise_->dragEnded(true);
  const QDBusMessage reply = call(QString::fromStdString(receiver().string()));
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(contentOf(receiver() / kName), content_);
}

TEST_F(KdePromiseTest, AfterTheDropCallsAreServedUntilTheWaitHasPassed) {
  offerDropped(std::chrono::milliseconds(300));
  const QDBusMessage reply = call(QString::fromStdString(receiver().string()));
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

  // A served call does not withdraw the object; that happens once the 300 ms are over, and later
  // calls then find nothing at the path.
  ASSERT_TRUE(spinUntil([&] { return !exported(); }));
  fs::create_directories(root() / "later");
  const QDBusMessage late = call(QString::fromStdString((root() / "later").string()));
  EXPECT_EQ(QDBusError(late).type(), QDBusError::UnknownObject) << late.errorName().toStdString();
  EXPECT_EQ(writes_.load(), 1);
  EXPECT_EQ(entriesIn(root() / "later"), 0u);
}

TEST_F(KdePromiseTest, ACallAfterADragThatEndedWithoutADropFindsNoObject) {
  offer();
  promise_->dragEnded(false);
  // Checked without spinning: a drag that ends without a drop withdraws its object before
  // dragEnded returns. path_ still holds the old path, so the call below aims at where the object
  // was.
  EXPECT_FALSE(exported());
  EXPECT_TRUE(promise_->objectPath().isEmpty());

  const QDBusMessage reply = call(QString::fromStdString(receiver().string()));
  EXPECT_EQ(QDBusError(reply).type(), QDBusError::UnknownObject) << reply.errorName().toStdString();
  EXPECT_EQ(writes_.load(), 0);
  EXPECT_EQ(entriesIn(receiver()), 0u);
}

TEST_F(KdePromiseTest, ADropThatNoCallFollowsEndsAfterTheWait) {
  // The wait of 50 ms must end by itself, with no call to trigger it.
  offer(std::chrono::milliseconds(50));
  promise_->dragEnded(true);
  ASSERT_TRUE(spinUntil([&] { return !exported(); }));

  const QDBusMessage reply = call(QString::fromStdString(receiver().string()));
  EXPECT_EQ(QDBusError(reply).type(), QDBusError::UnknownObject);
  EXPECT_EQ(writes_.load(), 0);
}

TEST_F(KdePromiseTest, TheAnswerOutlivesThePromiseObject) {
  promise_ = std::make_unique<KdePromise>(*source_);
  KdePromise::Done held;
  // The callback keeps Done and does not call it, which stands in for a copy that is still
  // running.
  ASSERT_TRUE(promise_->offer(
      kName, [&](const std::string&, KdePromise::Done done) { held = std::move(done); }));
  service_ = QString::fromUtf8(promise_->serviceName());
  path_ = QString::fromUtf8(promise_->objectPath());
  promise_->dragEnded(true);
  QDBusMessage message =
      QDBusMessage::createMethodCall(service_, path_, KdePromise::kInterface, KdePromise::kMethod);
  message << QString::fromStdString(receiver().string());
  QDBusPendingCall pending = caller_->asyncCall(message, 20000);
  ASSERT_TRUE(spinUntil([&] { return bool(held); }));

  // A new drag or quitting lets go of the promise while the copy still
  // runs; the copy then reports from its own thread.
  promise_.reset();
  // Runs Done on another thread with the promise already destroyed, so the answer has to rest on
  // what Done itself holds. The join comes before the wait, so held is not used by two threads at
  // once.
  std::thread([&] { held(std::nullopt); }).join();
  ASSERT_TRUE(spinUntil([&] { return pending.isFinished(); }));
  EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
      << pending.reply().errorName().toStdString();
}

TEST_F(KdePromiseTest, TheApplicationsPromiseIsOnTheSessionBus) {
  // One shared object for the whole process: a second request returns the same pointer.
  KdePromise* app = KdePromise::forApplication();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app, KdePromise::forApplication());
  ASSERT_TRUE(app->offer(kName, [this](const std::string& destination, KdePromise::Done done) {
    ++writes_;
    shelfExport_->write(destination, std::move(done));
  }));
  EXPECT_EQ(QString::fromUtf8(app->serviceName()), QDBusConnection::sessionBus().baseService());
  service_ = QString::fromUtf8(app->serviceName());
  path_ = QString::fromUtf8(app->objectPath());
  app->dragEnded(true);

  // The caller is connected to PrivateBus::address(), so this call arrives only if the session bus
  // is that same bus.
  const QDBusMessage reply = call(QString::fromStdString(receiver().string()));
  // This promise outlives the test, and TearDown resets only promise_. Ending the drag here
  // withdraws the object whose callback captures this fixture.
  app->dragEnded(false);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(contentOf(receiver() / kName), content_);
}

}  // namespace
}  // namespace tessel
