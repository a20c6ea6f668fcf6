/*
 * Runs DocumentPortal on a private D-Bus bus against a fake portal in the same process, and checks
 * both the calls that reach the fake and the results handed back. The fixture uses two named
 * connections, "portal" for the fake and "client" for the object under test, so requests really
 * cross the bus. Where one thread serves both sides, a test must spin the event loop before a call
 * arrives or an answer returns. The last test blocks instead, so it moves the fake to a second
 * thread. The recorded calls are the shared state, and their number also forms the keys.
 */
#include "platform/portal/document_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"
#include "tests/unit/platform/spin_until.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::drainMainQueue;
using testing::PrivateBus;
using testing::spinUntil;

// Nothing reads this pointer: its initializer registers the environment before main runs, and
// GoogleTest then owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const bus =
    ::testing::AddGlobalTestEnvironment(new testing::PrivateBus);

constexpr const char* kObject = "/org/freedesktop/portal/documents";

// The portal's FileTransfer as another program on the bus: it records each
// call (and the file each descriptor it is given stands for), and answers
// with a key, or with the error it is told to give.
class FakeFileTransfer final : public QDBusVirtualObject {
 public:
  struct Call {
    std::string member;
    std::string key;                 // AddFiles, StopTransfer
    QVariantMap options;             // StartTransfer
    // Results of fstat are kept instead of the descriptors, because those belong to the message
    // and close with its last copy.
    std::vector<struct stat> files;  // AddFiles: what each descriptor is
    std::vector<bool> openedAsPath;  // AddFiles: O_PATH
  };

  std::vector<Call> calls;
  // Empty means the call is accepted; a set value is sent back as the D-Bus error name.
  std::optional<QString> refuseStart, refuseAdd;  // error names
  bool silent = false;                            // answers nothing
  // Mutable so that the const readers count() and members() can lock it.
  mutable std::mutex mutex;                       // guards calls

  QString introspect(const QString&) const override { return {}; }

  // Decodes the arguments by member name, records the call, then answers. Recording comes before
  // the reply, so a caller that has its answer can rely on the call being in the list.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    Call call{message.member().toStdString(), {}, {}, {}, {}};
    const QList<QVariant> args = message.arguments();
    std::optional<QString> refusal;
    if (call.member == "StartTransfer") {
      call.options = qdbus_cast<QVariantMap>(args.value(0));
      refusal = refuseStart;
    } else if (call.member == "AddFiles") {
      call.key = args.value(0).toString().toStdString();
      for (const QDBusUnixFileDescriptor& fd :
           qdbus_cast<QList<QDBusUnixFileDescriptor>>(args.value(1))) {
        struct stat info {};
        // fstat works on an O_PATH descriptor too, so the file can be identified even though its
        // contents cannot be read through it.
        fstat(fd.fileDescriptor(), &info);
        call.files.push_back(info);
        call.openedAsPath.push_back((fcntl(fd.fileDescriptor(), F_GETFL) & O_PATH) != 0);
      }
      refusal = refuseAdd;
    } else if (call.member == "StopTransfer") {
      call.key = args.value(0).toString().toStdString();
    }
    {
      // The lock covers the append alone; the reply is sent after it is released.
      const std::lock_guard lock(mutex);
      calls.push_back(call);
    }
    // Returning true claims the message as handled, so Qt sends no error reply of its own and the
    // caller is left to run into its timeout.
    if (silent) return true;
    if (refusal) {
      connection.send(message.createErrorReply(*refusal, QStringLiteral("not today")));
    } else if (call.member == "StartTransfer") {
      // The number is the position of this call in the list, itself included: a StartTransfer that
      // comes first after a clear gives "key-1", one that came third would give "key-3".
      connection.send(message.createReply(QStringLiteral("key-%1").arg(calls.size())));
    } else {
      connection.send(message.createReply());
    }
    return true;
  }

  // How many calls came: safe while the fake answers from a thread of its own.
  std::size_t count() const {
    const std::lock_guard lock(mutex);
    return calls.size();
  }

  // Flattens each call to one string for comparison, such as "AddFiles key-1"; a call without a
  // key gives the bare member name, with no trailing space.
  std::vector<std::string> members() const {
    const std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const Call& call : calls)
      names.push_back(call.member + (call.key.empty() ? "" : " " + call.key));
    return names;
  }
};

class DocumentPortalTest : public ::testing::Test {
 protected:
  DocumentPortalTest() {
    // QtDBus can marshal a list of descriptors as an argument only once the type is registered;
    // registering it again for each test changes nothing.
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
    file_ = fs::path(dir_.path().toStdString()) / "caf\xe9 report.pdf";  // not UTF-8
    std::ofstream(file_) << "stored bytes\n";
  }
  // The name and object are withdrawn while fake_ still exists, since members are destroyed after
  // this body. The named connections are closed so that the next test opens new ones instead of
  // getting these back. The directory is removed by its native bytes, because the file name in it
  // has no faithful QString form.
  ~DocumentPortalTest() override {
    if (service_) service_->unregisterService(DocumentPortal::kService);
    if (service_) service_->unregisterObject(kObject);
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    fs::remove_all(dir_.path().toStdString());
  }

  // The object is registered before the name, so a client that sees the name appear finds the
  // object already served. A failed ASSERT leaves only this function, not the calling test.
  void runPortal() {
    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(PrivateBus::address(), QStringLiteral("portal")));
    ASSERT_TRUE(service_->registerVirtualObject(kObject, &fake_));
    ASSERT_TRUE(service_->registerService(DocumentPortal::kService));
  }

  // connectToBus returns the existing connection if "client" is still open, so a test that needs a
  // new one must disconnect that name first.
  std::unique_ptr<DocumentPortal> makeClient() {
    return std::make_unique<DocumentPortal>(
        QDBusConnection::connectToBus(PrivateBus::address(), QStringLiteral("client")));
  }

  // Starts a transfer of `path` and waits for its answer.
  Result<std::string> transfer(DocumentPortal& portal, const fs::path& path) {
    std::optional<Result<std::string>> answer;
    portal.start(path, [&](Result<std::string> key) { answer = std::move(key); });
    EXPECT_FALSE(answer.has_value()) << "answered before start returned";
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    // After a timeout the caller gets a default PlatformError instead of a read from an empty
    // optional.
    return answer ? std::move(*answer) : Result<std::string>(PlatformError{});
  }

  QTemporaryDir dir_;
  fs::path file_;
  FakeFileTransfer fake_;
  std::unique_ptr<QDBusConnection> service_;
};

TEST_F(DocumentPortalTest, IsAvailableWhileThePortalOwnsItsName) {
  auto before = makeClient();  // sees the name come and go
  EXPECT_FALSE(before->available());
  runPortal();
  EXPECT_TRUE(spinUntil([&] { return before->available(); }));
  // Without this, the second client would share the first one's connection rather than meet the
  // running portal on a new one.
  QDBusConnection::disconnectFromBus(QStringLiteral("client"));

  auto after = makeClient();  // finds it running
  EXPECT_TRUE(spinUntil([&] { return after->available(); }));
  service_->unregisterService(DocumentPortal::kService);
  EXPECT_TRUE(spinUntil([&] { return !after->available(); }));
}

TEST_F(DocumentPortalTest, RegistersTheStoredFileReadOnlyByADescriptorOfItsOwn) {
  runPortal();
  auto portal = makeClient();
  const Result<std::string> key = transfer(*portal, file_);
  ASSERT_TRUE(key.ok()) << key.error().description;
  EXPECT_EQ(key.value(), "key-1");
  ASSERT_EQ(fake_.members(), (std::vector<std::string>{"StartTransfer", "AddFiles key-1"}));
  // An option that was left out would be an invalid QVariant, which differs from false, so the
  // client has to send the value explicitly.
  EXPECT_EQ(fake_.calls[0].options.value("writable"), QVariant(false));
  // Receivers may ask more than once (on hover, then on drop).
  EXPECT_EQ(fake_.calls[0].options.value("autostop"), QVariant(false));
  struct stat stored {};
  ASSERT_EQ(stat(file_.c_str(), &stored), 0);
  ASSERT_EQ(fake_.calls[1].files.size(), 1u);
  // Inode and device together identify the file itself, whatever name it was opened by.
  EXPECT_EQ(fake_.calls[1].files[0].st_ino, stored.st_ino);
  EXPECT_EQ(fake_.calls[1].files[0].st_dev, stored.st_dev);
  EXPECT_TRUE(fake_.calls[1].openedAsPath[0]);

  portal->stop(key.value(), std::chrono::milliseconds(50));
  // No events have run since stop(), so a third call here would mean that the delay was ignored.
  EXPECT_EQ(fake_.calls.size(), 2u) << "stopped before its time";
  EXPECT_TRUE(spinUntil([&] { return fake_.calls.size() == 3; }));
  EXPECT_EQ(fake_.members().back(), "StopTransfer key-1");

  // A key kept by clipboard data ends with it.
  auto owner = std::make_unique<QObject>();
  // The fake never issued "key-9"; it records whatever key it is sent, which tells this stop apart
  // from the earlier one.
  portal->stopWith("key-9", *owner);
  // Gives a premature stop the chance to show itself while the owner is still alive.
  drainMainQueue();
  EXPECT_EQ(fake_.calls.size(), 3u);
  owner.reset();
  EXPECT_TRUE(spinUntil([&] { return fake_.calls.size() == 4; }));
  EXPECT_EQ(fake_.members().back(), "StopTransfer key-9");
}

// Each failure comes back as the platform error, naming the file; a
// transfer that was started is ended again.
TEST_F(DocumentPortalTest, FailuresCarryTheErrorAndEndWhatWasStarted) {
  struct Case {
    const char* name;
    bool portalRuns;
    std::optional<QString> refuseStart, refuseAdd;
    bool fileMissing;
    int errnoValue;
    std::vector<std::string> calls;
    const char* said;  // in the description
  };
  const QString denied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
  // The case without a portal must stay first, because the portal keeps running once a later case
  // has started it. In the last case the transfer is started before the file is opened, so the
  // failed open leads to StopTransfer with no AddFiles between.
  const std::vector<Case> cases = {
      {"no portal", false, {}, {}, false, ENOTCONN, {}, "NameHasNoOwner"},
      {"start refused", true, denied, {}, false, EACCES, {"StartTransfer"}, "not today"},
      {"file refused",
       true,
       {},
       QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
       false,
       EINVAL,
       {"StartTransfer", "AddFiles key-1", "StopTransfer key-1"},
       "not today"},
      {"file gone",
       true,
       {},
       {},
       true,
       ENOENT,
       {"StartTransfer", "StopTransfer key-1"},
       "could not be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing also restarts the key numbers, which is why each case can expect "key-1".
    fake_.calls.clear();
    fake_.refuseStart = c.refuseStart;
    fake_.refuseAdd = c.refuseAdd;
    if (c.portalRuns && !service_) runPortal();
    const fs::path path = c.fileMissing ? file_.parent_path() / "gone.pdf" : file_;
    auto portal = makeClient();
    const Result<std::string> key = transfer(*portal, path);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().code, errnoCode(c.errnoValue)) << key.error().code.message();
    EXPECT_EQ(key.error().path, path.native());
    // The name is compared as raw bytes, so the lone 0xE9 must reach the description unchanged.
    EXPECT_NE(key.error().description.find(path.filename().native()), std::string::npos)
        << key.error().description;
    EXPECT_NE(key.error().description.find(c.said), std::string::npos) << key.error().description;
    // The stop is sent without waiting: one more round trip shows it.
    if (c.portalRuns) {
      EXPECT_TRUE(spinUntil([&] { return fake_.calls.size() >= c.calls.size(); }));
    }
    // The spin above ends at the expected count or more; this exact comparison also catches a
    // surplus or misplaced call.
    EXPECT_EQ(fake_.members(), c.calls);
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }
}

// Waiting for the key (for offers fixed when made): the same calls and the
// same errors as without waiting, and a portal that does not answer costs
// the wait and no more, and leaves no event run meanwhile.
TEST_F(DocumentPortalTest, WaitingForTheKeyIsBoundedAndRunsNoEvents) {
  runPortal();
  // The fake answers from a thread of its own while this one waits.
  QThread portalThread;
  portalThread.start();
  fake_.moveToThread(&portalThread);
  auto portal = makeClient();
  bool eventRan = false;
  // Due at once, so it would fire as soon as anything turned this thread's event loop.
  QTimer::singleShot(0, [&] { eventRan = true; });

  Result<std::string> key = portal->startWithin(file_, std::chrono::milliseconds(2000));
  ASSERT_TRUE(key.ok()) << key.error().description;
  EXPECT_EQ(key.value(), "key-1");
  EXPECT_EQ(fake_.members(), (std::vector<std::string>{"StartTransfer", "AddFiles key-1"}));
  EXPECT_FALSE(eventRan) << "the wait ran the event loop";

  fake_.calls.clear();
  fake_.refuseAdd = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
  key = portal->startWithin(file_, std::chrono::milliseconds(2000));
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().code, errnoCode(EINVAL));
  EXPECT_EQ(key.error().path, file_.native());
  // The stop is not waited for by startWithin, so it may still be on its way; count() takes the
  // lock because the fake appends from its own thread.
  EXPECT_TRUE(spinUntil([&] { return fake_.count() == 3; }));
  EXPECT_EQ(fake_.members().back(), "StopTransfer key-1") << "a transfer was left started";

  fake_.calls.clear();
  fake_.refuseAdd.reset();
  fake_.silent = true;
  const auto before = std::chrono::steady_clock::now();
  key = portal->startWithin(file_, std::chrono::milliseconds(100));
  const auto waited = std::chrono::steady_clock::now() - before;
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().code, errnoCode(ETIMEDOUT)) << key.error().description;
  // The bus's own default would be 25 s.
  EXPECT_LT(waited, std::chrono::seconds(2));
  // The lower bound shows that the client did wait; 90 instead of 100 ms leaves room for a timer
  // that ends slightly early.
  EXPECT_GE(waited, std::chrono::milliseconds(90));

  fake_.silent = false;
  // An object can be moved only from the thread it lives in, so the move runs there, and the
  // blocking call holds this thread until it is done. It must precede quit(), after which that
  // thread would no longer run the queued call.
  QMetaObject::invokeMethod(
      &fake_, [this] { fake_.moveToThread(QCoreApplication::instance()->thread()); },
      Qt::BlockingQueuedConnection);
  portalThread.quit();
  portalThread.wait();
}

}  // namespace
}  // namespace tessel
