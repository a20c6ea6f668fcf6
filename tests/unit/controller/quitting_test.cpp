#include <QThreadPool>
#include <csignal>
#include <fstream>

#include "controller/shelf_controller.h"
#include "platform/signals.h"
#include "platform/quit_request.h"
#include "tests/unit/controller/controller_fixture.h"
#include "tests/unit/controller/export_probe.h"

namespace tessel::testing {
namespace {

class Quitting : public ControllerTest {
 public:
  // An open shelf at rest: both hot keys registered, the click monitor in
  // place, nothing in flight.
  void openAtRest() {
    ASSERT_TRUE(launch().accept({makeFile("open.txt")}));
    runWorkerAndReports();
    ASSERT_TRUE(registered(HotKeyCode::Q));
    ASSERT_TRUE(registered(HotKeyCode::Escape));
    ASSERT_EQ(windowSystem_.globalMonitorCount(), 1u);
  }

  // What the program holds of the desktop is let go: keys and clicks.
  bool released() const {
    return hotKeys_.registered().empty() && hotKeys_.handlerCount() == 0 &&
           windowSystem_.globalMonitorCount() == 0;
  }
};

TEST_F(Quitting, WithNothingInFlightTheProgramEndsAtOnceAndLetsGo) {
  openAtRest();
  postQuitRequest();
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(released());
  EXPECT_EQ(hotKeys_.badCalls, 0);
}

TEST_F(Quitting, WhileCopiesRunTheProgramWaitsRefusesNewWorkAndEndsOnceTheyReport) {
  const auto stored = startWith({"on-shelf.txt"});
  ShelfController& shelf = launch();
  ASSERT_TRUE(shelf.accept({makeFile("one"), missing("two"), makeFile("three")}));

  postQuitRequest();
  postQuitRequest();  // asked again while waiting: still later
  EXPECT_EQ(ended_, 0);
  EXPECT_TRUE(quitting());
  EXPECT_FALSE(released());

  EXPECT_FALSE(shelf.accept({makeFile("late")}));
  shelf.remove(stored[0]);
  EXPECT_EQ(queue_.size(), 1u) << "only the drop taken before the request";
  EXPECT_EQ(shelf.makeExport(stored[0]), nullptr);

  runWorkerAndReports();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"on-shelf.txt", "one", "three"}));
  EXPECT_TRUE(alerts_.shown.empty()) << "a failure while quitting is not shown";
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(released());

  postQuitRequest();
  drainMainQueue();
  EXPECT_EQ(ended_, 1);
  EXPECT_EQ(hotKeys_.badCalls, 0);
}

TEST_F(Quitting, WhileAnExportIsWrittenTheProgramEndsAfterItAndItsDeletion) {
  const auto stored = startWith({"outgoing.txt"});
  fs::create_directories(root() / "receiver");
  ExportProbe write(/*held=*/true);
  write.write(*launch().makeExport(stored[0]), root() / "receiver/outgoing.txt");
  // Written, and held before the controller hears of it.
  ASSERT_TRUE(spinUntil([&] { return write.completed(); }));

  postQuitRequest();
  EXPECT_EQ(ended_, 0);
  write.release();
  ASSERT_TRUE(spinUntil([&] { return queue_.size() == 1; })) << "the deletion after the export";
  EXPECT_EQ(ended_, 0) << "the deletion after the export is still to come";
  runWorkerAndReports();
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(fs::exists(root() / "receiver/outgoing.txt"));
  EXPECT_TRUE(spinUntil([] { return ShelfExport::queue().activeThreadCount() == 0; }));
}

// The last report and the request reach the main thread in the same turn,
// in either order.
class SameTurn : public Quitting, public ::testing::WithParamInterface<bool> {};

TEST_P(SameTurn, TheProgramEndsExactlyOnce) {
  const bool requestFirst = GetParam();
  openAtRest();
  ASSERT_TRUE(controller().accept({makeFile("last.txt")}));
  if (requestFirst) {
    postToMain([] { postQuitRequest(); });
    queue_.runAll();  // its report is queued behind the request
  } else {
    queue_.runAll();
    postToMain([] { postQuitRequest(); });
  }
  EXPECT_EQ(ended_, 0);
  drainMainQueue();
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(released());
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(hotKeys_.badCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(, SameTurn, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "RequestBeforeReport" : "ReportBeforeRequest");
});

TEST_F(Quitting, ASigtermDuringACopyLosesNothing) {
  SerialQueue worker(storageQueueLabel());
  QuitRequests routes;
  const std::string content(24 << 20, 'z');
  const fs::path big = makeFile("big.bin", content);

  // Held until the signal has been taken, so that the copy is surely in flight.
  std::promise<void> go;
  worker.post([ready = go.get_future().share()] { ready.wait(); });

  // The launch's listing queues behind the held job too.
  ShelfController& shelf = startOnly(&worker);
  std::size_t entriesAtEnd = 0;
  std::optional<std::uintmax_t> storedSizeAtEnd;
  atEnd_ = [&] {
    entriesAtEnd = entries().size();
    if (entriesAtEnd == 1) storedSizeAtEnd = fs::file_size(entries()[0].file());
  };
  ASSERT_TRUE(shelf.accept({big}));
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(spinUntil([&] { return quitting(); }));
  EXPECT_EQ(ended_, 0);

  go.set_value();
  ASSERT_TRUE(spinUntil([&] { return ended_ > 0; }));
  drainMainQueue();
  EXPECT_EQ(ended_, 1);
  EXPECT_EQ(entriesAtEnd, 1u);
  EXPECT_EQ(storedSizeAtEnd, content.size());
  std::ifstream in(entries()[0].file(), std::ios::binary);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), std::istreambuf_iterator<char>(in)));
  const auto stored = storage_.entries();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value(), entries());
}

}  // namespace
}  // namespace tessel::testing
