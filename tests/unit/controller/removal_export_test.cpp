/*
 * Removes shelf items directly and through drag-out exports, and checks that each item is deleted
 * at most once and leaves the shelf only after its files are gone. A removal queues a deletion on
 * the worker queue, and its report on the main thread changes the shelf. An export writes its copy
 * on a thread of its own queue and, once it has succeeded, queues the same kind of deletion. An
 * item taken by either path is closed to the other until that path ends. Tests step the queues by
 * hand and hold an export with a probe to look between these stages.
 */
#include <QThreadPool>

#include "controller/shelf_controller.h"
#include "platform/quit_request.h"
#include "tests/unit/controller/controller_fixture.h"
#include "tests/unit/controller/export_probe.h"

namespace tessel::testing {
namespace {

// Starts each test with three stored items on a launched shelf. entries_ is a copy taken before
// the launch, so an item can still be named and its paths checked after the shelf has dropped it.
class RemovalAndExport : public ControllerTest {
 public:
  void SetUp() override {
    entries_ = startWith({"a.txt", "b.txt", "c.txt"});
    ASSERT_EQ(entries_.size(), 3u);
    launch();
    fs::create_directories(receiver());
  }
  void TearDown() override {
    // Held probes are released first; a write still held would keep its thread active, and the
    // wait below would not succeed.
    for (auto& probe : probes_) probe->release();
    // Serve the main thread until every write has let go of its probe.
    EXPECT_TRUE(spinUntil([] { return ShelfExport::queue().activeThreadCount() == 0; }));
    drainMainQueue();
  }

  fs::path receiver() const { return root() / "receiver"; }
  // The middle item, so that taking it off shows whether the other two keep their order.
  const ShelfEntry& b() const { return entries_[1]; }

  // A drag-out of `entry` whose receiver asks for the file at `target`.
  ExportProbe& dragOut(const ShelfEntry& entry, bool held, fs::path target = {}) {
    if (target.empty()) target = receiver() / entry.file().filename();
    std::shared_ptr<ShelfExport> shelfExport = controller().makeExport(entry);
    // A fatal assertion needs a function that returns void, so a missing export is only recorded
    // here, and the write below is skipped for it.
    EXPECT_TRUE(shelfExport);
    probes_.push_back(std::make_unique<ExportProbe>(held));
    if (shelfExport) probes_.back()->write(*shelfExport, target);
    return *probes_.back();
  }

  std::vector<ShelfEntry> entries_;
  // Held by pointer, so the references that dragOut() returns stay valid when a second probe makes
  // the vector grow.
  std::vector<std::unique_ptr<ExportProbe>> probes_;
};

TEST_F(RemovalAndExport, RemovalDeletesTheContainerThenTakesTheEntryOffKeepingTheOrder) {
  ShelfController& shelf = controller();
  int renders = 0;
  // Connected after the launch in SetUp(), so only renders caused by the removal count.
  QObject::connect(&shelf, &ShelfController::rendered, [&] { ++renders; });
  shelf.remove(b());
  EXPECT_EQ(queue_.size(), 1u);

  // Runs the deletion alone and leaves its report waiting on the main thread, which makes the
  // state between the two visible.
  queue_.runNext();
  EXPECT_FALSE(fs::exists(b().container()));
  EXPECT_EQ(entries().size(), 3u) << "the shelf changes on the main thread, with the report";

  drainMainQueue();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(renders, 1);
  EXPECT_TRUE(fs::exists(entries_[0].container()));
  EXPECT_TRUE(fs::exists(entries_[2].container()));
}

TEST_F(RemovalAndExport, ASecondRemovalWhileTheFirstIsUnderWayQueuesNothing) {
  ShelfController& shelf = controller();
  shelf.remove(b());
  shelf.remove(b());
  // The first deletion has not run yet, so the item is still on the shelf and on disk. Only its
  // being marked as under way can stop the second request.
  EXPECT_EQ(queue_.size(), 1u);
  runWorkerAndReports();
  EXPECT_TRUE(alerts_.shown.empty()) << "a second deletion would have failed and said so";
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(RemovalAndExport, ARemovalWhileTheItemIsBeingExportedIsDroppedAndTheExportStillRemovesIt) {
  ExportProbe& write = dragOut(b(), /*held=*/true);
  // The copy is written, but the probe keeps the controller from hearing of it, so the export
  // still counts as running when the removal is asked for.
  ASSERT_TRUE(spinUntil([&] { return write.completed(); }));

  controller().remove(b());
  EXPECT_EQ(queue_.size(), 0u);

  write.release();
  ASSERT_TRUE(spinUntil([&] { return queue_.size() == 1; }))
      << "the finished export queues the deletion";
  runWorkerAndReports();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_TRUE(fs::exists(receiver() / "b.txt"));
}

struct RefusalCase {
  const char* name;
  std::function<void(RemovalAndExport&)> before;  // brings the item into that state
};

class RefusedWrite : public RemovalAndExport, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedWrite, IsACancellationThatChangesNothing) {
  GetParam().before(*this);
  // One of the cases leaves its own deletion waiting, so the count is 1 there and 0 in the other.
  // Comparing with this value shows that the write added nothing in either.
  const std::size_t queued = queue_.size();
  const auto shown = alerts_.shown.size();
  ExportProbe& write = dragOut(b(), /*held=*/false);
  ASSERT_TRUE(spinUntil([&] { return write.completed(); }));
  // Lets anything the refused write has sent to the main thread arrive before its effects are
  // ruled out.
  drainMainQueue();
  ASSERT_TRUE(write.error());
  EXPECT_EQ(write.error()->code, std::errc::operation_canceled);
  EXPECT_FALSE(fs::exists(receiver() / "b.txt"));
  EXPECT_EQ(queue_.size(), queued) << "no deletion follows a refusal";
  EXPECT_EQ(alerts_.shown.size(), shown);
}

INSTANTIATE_TEST_SUITE_P(, RefusedWrite,
                         ::testing::Values(RefusalCase{"ItemBeingRemoved",
                                                       [](RemovalAndExport& t) {
                                                         // The worker is not run, so the file still exists
                                                         // and the write is refused because of the pending
                                                         // removal, not because there is nothing to copy.
                                                         t.controller().remove(t.b());
                                                       }},
                                           RefusalCase{"ItemAlreadyGone",
                                                       [](RemovalAndExport& t) {
                                                         t.controller().remove(t.b());
                                                         t.runWorkerAndReports();
                                                         ASSERT_EQ(t.entries().size(), 2u);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemovalAndExport, TheSecondOfTwoWritesOfOneItemIsRefused) {
  ExportProbe& first = dragOut(b(), /*held=*/true);
  ASSERT_TRUE(spinUntil([&] { return first.completed(); }));
  // A different target, so the refusal cannot come from the first copy's file being in the way.
  ExportProbe& second = dragOut(b(), /*held=*/false, root() / "elsewhere.txt");
  ASSERT_TRUE(spinUntil([&] { return second.completed(); }));
  ASSERT_TRUE(second.error());
  EXPECT_EQ(second.error()->code, std::errc::operation_canceled);
  EXPECT_FALSE(fs::exists(root() / "elsewhere.txt"));

  first.release();
  ASSERT_TRUE(spinUntil([&] { return queue_.size() == 1; })) << "the first one's deletion";
  // The refusal of the second write does not spoil the first, which ends without error and still
  // leads to its deletion.
  EXPECT_EQ(first.error(), std::nullopt);
  EXPECT_TRUE(fs::exists(receiver() / "b.txt"));
}

TEST_F(RemovalAndExport, AFailedCopyKeepsTheItemAndSaysWhy) {
  const fs::path taken = receiver() / "b.txt";
  // A file already at the target makes the copy fail; the export does not replace it.
  std::ofstream(taken) << "someone else's\n";
  ExportProbe& write = dragOut(b(), /*held=*/false, taken);
  // Waits for the alert and not for the write, because the alert comes later, when the failure has
  // been reported to the controller.
  ASSERT_TRUE(spinUntil([&] { return !alerts_.shown.empty(); }));

  ASSERT_TRUE(write.error());
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t transfer this item.");
  EXPECT_EQ(alerts_.shown[0].informativeText, QString::fromStdString(write.error()->description));
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_TRUE(fs::exists(b().file()));
  EXPECT_EQ(queue_.size(), 0u);
}

TEST_F(RemovalAndExport, ACopyThatArrivedButCannotBeDeletedKeepsTheItemAndSaysSo) {
  dragOut(b(), /*held=*/false);
  // The queued deletion shows that the copy has succeeded, so what fails from here on is the
  // deletion alone.
  ASSERT_TRUE(spinUntil([&] { return queue_.size() == 1; })) << "its deletion";
  // The container vanishes before the deletion comes round.
  fs::remove_all(b().container());
  runWorkerAndReports();

  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t remove this item.");
  EXPECT_FALSE(alerts_.shown[0].informativeText.isEmpty());
  // The item stays although its container is gone, because the shelf drops an item only on a
  // successful deletion.
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_TRUE(fs::exists(receiver() / "b.txt"));
  // No longer being removed: the user may try again.
  controller().remove(b());
  EXPECT_EQ(queue_.size(), 1u);
}

TEST_F(RemovalAndExport, NoExportIsMadeWhileQuitting) {
  // Keeps a deletion in flight so that the request below leaves the controller waiting instead of
  // ending the program.
  controller().remove(entries_[0]);
  postQuitRequest();
  ASSERT_TRUE(quitting());
  EXPECT_EQ(controller().makeExport(b()), nullptr);
}

TEST_F(RemovalAndExport, CallbacksOfAnExportWhoseControllerIsGoneDoNothing) {
  std::shared_ptr<ShelfExport> shelfExport = controller().makeExport(b());
  ASSERT_TRUE(shelfExport);
  dropController();
  // A local probe, because dragOut() would ask the controller for the export, and the controller
  // is gone. The shared pointer keeps the export itself alive, and its write ends as cancelled
  // like any refused one.
  ExportProbe write(/*held=*/false);
  write.write(*shelfExport, receiver() / "b.txt");
  ASSERT_TRUE(spinUntil([&] { return write.completed(); }));
  ASSERT_TRUE(write.error());
  EXPECT_EQ(write.error()->code, std::errc::operation_canceled);
}

}  // namespace
}  // namespace tessel::testing
