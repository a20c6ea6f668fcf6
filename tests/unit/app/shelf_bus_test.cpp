/*
 * Puts the shelf's service and the client that calls it on separate connections to a private
 * message bus and checks what passes between them. A test publishes the service with actions that
 * only record, then makes a client call through fromCaller(), which runs it on a second thread
 * while the main thread keeps the service answering. The recorded paths and counters show what
 * arrived, and the call's own result shows what the caller was told.
 */
#include "app/shelf_bus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_bus.h"
#include "tests/unit/platform/spin_until.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::PrivateBus;
using testing::spinUntil;

// Registered while globals are initialised, before any test runs, so the bus is up when SetUp()
// asks for its address. GoogleTest takes ownership and deletes it.
[[maybe_unused]] ::testing::Environment* const bus =
    ::testing::AddGlobalTestEnvironment(new PrivateBus);

// The running shelf on one connection, a second `tessel` on another, as
// two processes would be. The caller blocks, so it calls from a thread of
// its own while the main thread serves the shelf's side.
class ShelfBusTest : public ::testing::Test {
 protected:
  // connectToBus() returns the existing connection when a name is already in use, so it takes
  // three names to get three separate peers on the bus.
  void SetUp() override {
    for (const char* name : {"shelf", "caller", "other"}) {
      connections_.push_back(std::make_unique<QDBusConnection>(
          QDBusConnection::connectToBus(PrivateBus::address(), QString::fromLatin1(name))));
      ASSERT_TRUE(connections_.back()->isConnected());
    }
    client_ = std::make_unique<ShelfBusClient>(caller());
  }

  void TearDown() override {
    // The service and client go first, while their connections are still open. Then the copies
    // held here are dropped and the names released, so that the next test connects anew under the
    // same names.
    service_.reset();
    client_.reset();
    connections_.clear();
    for (const char* name : {"shelf", "caller", "other"}) {
      QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
    }
  }

  QDBusConnection& shelf() { return *connections_[0]; }
  QDBusConnection& caller() { return *connections_[1]; }
  QDBusConnection& other() { return *connections_[2]; }

  // The lambdas hold `this` and read takes_ when they are called, so a test can change the answer
  // after publishing.
  ShelfBusActions recordingActions() {
    return ShelfBusActions{
        [this](const std::vector<fs::path>& paths) {
          added_.push_back(paths);
          return takes_;
        },
        [this] { ++toggles_; },
        [this] { ++quits_; },
    };
  }

  void publishShelf() {
    service_ = std::make_unique<ShelfBusService>(recordingActions());
    // publish() returns nothing on success and the reason as text on failure.
    const std::optional<QString> problem = service_->publish(shelf());
    ASSERT_FALSE(problem) << problem->toStdString();
  }

  // Runs a blocking call of the client as another process would, serving
  // the shelf meanwhile.
  template <typename Call>
  auto fromCaller(Call call) {
    // The async policy is essential: a deferred call would run inside get() on the main thread and
    // block the very thread that has to answer it.
    auto future = std::async(std::launch::async, call);
    EXPECT_TRUE(spinUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return future.get();
  }

  std::vector<std::unique_ptr<QDBusConnection>> connections_;
  std::unique_ptr<ShelfBusService> service_;
  std::unique_ptr<ShelfBusClient> client_;
  std::vector<std::vector<fs::path>> added_;
  bool takes_ = true;
  int toggles_ = 0;
  int quits_ = 0;
};

TEST_F(ShelfBusTest, AddDeliversEveryPathByteForByteInItsOrder) {
  publishShelf();
  // The bytes are chosen to break a text conversion: \xe9 and \xff are not valid UTF-8, which
  // D-Bus strings must be, and there are a double space, a newline and a control character.
  const std::vector<fs::path> paths{"/home/me/caf\xe9.txt", "/tmp/two  spaces", "/x/\n\x01\xff",
                                    "/home/me/report.pdf"};
  // Starts as the opposite of the expected answer, so a value that was never filled in fails the
  // test; the next test does the same with true.
  bool taken = false;
  const auto error = fromCaller([&] { return client_->add(paths, &taken); });
  ASSERT_FALSE(error) << error->toStdString();
  EXPECT_TRUE(taken);
  // Four paths in one add() make one call of the action and not four.
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0], paths);
}

TEST_F(ShelfBusTest, AddAnswersWhetherTheShelfTookThem) {
  publishShelf();
  takes_ = false;  // as while quitting
  bool taken = true;
  const auto error = fromCaller([&] { return client_->add({"/tmp/late.txt"}, &taken); });
  // A refusal is a proper answer: the call itself reports no error, and only `taken` says no.
  ASSERT_FALSE(error) << error->toStdString();
  EXPECT_FALSE(taken);
}

TEST_F(ShelfBusTest, ToggleAndQuitReachTheirActionsOnceEach) {
  publishShelf();
  // These calls return an optional error, so false means that the call went through.
  EXPECT_FALSE(fromCaller([&] { return client_->toggle(); }));
  EXPECT_FALSE(fromCaller([&] { return client_->toggle(); }));
  EXPECT_FALSE(fromCaller([&] { return client_->quit(); }));
  EXPECT_EQ(toggles_, 2);
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(added_.empty());
}

// What another program (gdbus, a script) sees: paths are arrays of bytes.
TEST_F(ShelfBusTest, TheObjectDescribesAddAsTakingArraysOfBytes) {
  publishShelf();
  QDBusMessage introspect = QDBusMessage::createMethodCall(
      kShelfBusName, kShelfBusPath, "org.freedesktop.DBus.Introspectable", "Introspect");
  // This call blocks too, and it is the service on the main thread that has to answer, so it goes
  // through fromCaller() like the client's.
  const QDBusMessage reply = fromCaller([&] { return caller().call(introspect); });
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  const QString xml = reply.arguments().value(0).toString();
  EXPECT_TRUE(xml.contains(R"(<interface name="org.tessel.Tessel">)")) << xml.toStdString();
  // "aay" is D-Bus notation for an array of arrays of bytes, one inner array for each path.
  EXPECT_TRUE(xml.contains(R"(<arg name="paths" type="aay" direction="in"/>)"))
      << xml.toStdString();
  for (const char* method : {"Add", "Toggle", "Quit"}) {
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<method name="%1">)").arg(method))) << method;
  }
}

TEST_F(ShelfBusTest, TheNameIsOnTheBusExactlyWhileTheServiceIs) {
  EXPECT_FALSE(client_->shelfOnBus());
  publishShelf();
  // Polled rather than checked once, so the test does not count on the client seeing the change at
  // once.
  EXPECT_TRUE(spinUntil([&] { return client_->shelfOnBus(); }));
  service_.reset();
  EXPECT_TRUE(spinUntil([&] { return !client_->shelfOnBus(); }));
  // A call now finds nobody and says so.
  EXPECT_TRUE(fromCaller([&] { return client_->toggle(); }));
}

TEST_F(ShelfBusTest, ASecondShelfCannotTakeTheNameFromTheFirst) {
  publishShelf();
  ShelfBusService second(recordingActions());
  // True means that there is a problem text. The second service needs a connection of its own,
  // since the bus would tell the name's present owner that it already has it.
  EXPECT_TRUE(second.publish(other()));
  EXPECT_FALSE(fromCaller([&] { return client_->toggle(); }));
  // Both services record into the same counter, so a call that reached the two of them would give
  // 2.
  EXPECT_EQ(toggles_, 1) << "the call reached the first shelf, once";
}

}  // namespace
}  // namespace tessel
