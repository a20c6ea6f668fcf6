#include <chrono>
#include <fstream>
#include <iterator>

#include "controller/shelf_controller.h"
#include "platform/quit_request.h"
#include "tests/unit/controller/controller_fixture.h"

namespace tessel::testing {
namespace {

// What the store itself says about a source it cannot take.
std::string storeRefusal(const ShelfStorage& storage, const fs::path& source) {
  const Result<ShelfEntry> inserted = storage.insert(source);
  EXPECT_FALSE(inserted.ok());
  return inserted.ok() ? std::string() : inserted.error().description;
}

enum class Source { file, missing, socket };

struct DropCase {
  const char* name;
  std::vector<std::pair<std::string, Source>> dropped;
  std::vector<std::string> added;   // names appended to the shelf, in order
  std::vector<std::string> failed;  // names in the alert's lines, in order
};

class Drops : public ControllerTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, AppendWhatWasCopiedAndListEveryFailureInOneAlert) {
  const DropCase& c = GetParam();
  std::vector<fs::path> paths;
  std::map<std::string, fs::path> byName;
  for (const auto& [name, kind] : c.dropped) {
    fs::path path = kind == Source::file     ? makeFile(name)
                    : kind == Source::socket ? makeSocket(name)
                                             : missing(name);
    paths.push_back(path);
    byName[name] = path;
  }
  // The words each failure must carry, taken from a store of its own.
  ShelfStorage elsewhere(root() / "elsewhere", root() / "elsewhere-state");
  QStringList expectedLines;
  for (const auto& name : c.failed) {
    expectedLines.push_back(
        QString::fromStdString(name + " — " + storeRefusal(elsewhere, byName[name])));
  }

  ShelfController& shelf = launch();
  ASSERT_TRUE(shelf.accept(paths));
  runWorkerAndReports();

  EXPECT_EQ(namesOf(entries()), c.added);
  std::set<fs::path> containers;
  for (const ShelfEntry& entry : entries()) {
    EXPECT_TRUE(fs::is_regular_file(entry.file()));
    containers.insert(entry.container());
  }
  EXPECT_EQ(containers.size(), entries().size()) << "one container per dropped item";
  EXPECT_EQ(pending(), 0);
  if (c.failed.empty()) {
    EXPECT_TRUE(alerts_.shown.empty());
  } else {
    ASSERT_EQ(alerts_.shown.size(), 1u);
    EXPECT_EQ(alerts_.shown[0].messageText, "Some items couldn’t be added.");
    EXPECT_EQ(alerts_.shown[0].informativeText, expectedLines.join("\n"));
  }
  // The store holds exactly what the shelf shows.
  const auto stored = storage_.entries();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value(), entries());
}

INSTANTIATE_TEST_SUITE_P(
    , Drops,
    ::testing::Values(
        DropCase{"SecondOfThreeFails",
                 {{"a.txt", Source::file}, {"b.txt", Source::missing}, {"c.txt", Source::file}},
                 {"a.txt", "c.txt"},
                 {"b.txt"}},
        DropCase{"BothFail",
                 {{"gone.txt", Source::missing}, {"socket", Source::socket}},
                 {},
                 {"gone.txt", "socket"}},
        DropCase{"SameFileTwice",
                 {{"a.txt", Source::file}, {"a.txt", Source::file}},
                 {"a.txt", "a.txt"},
                 {}},
        // Names are bytes: one that is not UTF-8 arrives unchanged.
        DropCase{"NameThatIsNotUtf8",
                 {{"caf\xe9.txt", Source::file}, {"na\xefve", Source::missing}},
                 {"caf\xe9.txt"},
                 {"na\xefve"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, PendingRisesBeforeTheCopyRunsAndFallsWithEachReport) {
  ShelfController& shelf = launch();
  std::vector<qint64> pendingAtRender;
  QObject::connect(&shelf, &ShelfController::rendered,
                   [&](const auto&, qint64 pending) { pendingAtRender.push_back(pending); });

  ASSERT_TRUE(shelf.accept({makeFile("a"), missing("b"), makeFile("c")}));
  EXPECT_EQ(pending(), 3);
  EXPECT_EQ(queue_.size(), 1u) << "one job for the whole drop";
  EXPECT_TRUE(entries().empty());

  queue_.runNext();  // copied, but not yet reported to the main thread
  EXPECT_EQ(pending(), 3);
  EXPECT_TRUE(entries().empty());

  drainMainQueue();
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(entries().size(), 2u);
  // Drawn with the copies under way, when the first item was in, and when
  // the rest was done (the failure counting with the rest).
  EXPECT_EQ(pendingAtRender, (std::vector<qint64>{3, 2, 0}));
}

TEST_F(ControllerTest, ADropFillsTheShelfWhileItIsCopiedAFewReportsASecond) {
  ShelfController& shelf = launch();
  std::vector<std::pair<std::size_t, qint64>> atRender;  // entries shown, copies pending
  QObject::connect(&shelf, &ShelfController::rendered,
                   [&](const ShelfEntries& shown, qint64 pending) {
                     atRender.emplace_back(shown.size(), pending);
                   });
  std::vector<fs::path> files;
  for (int i = 0; i < 60; ++i) files.push_back(makeFile("file " + std::to_string(i)));
  files.insert(files.begin() + 30, missing("gone"));
  ASSERT_TRUE(shelf.accept(files));

  const auto started = std::chrono::steady_clock::now();
  queue_.runNext();
  const auto copying = std::chrono::steady_clock::now() - started;
  drainMainQueue();

  ASSERT_GE(atRender.size(), 3u);
  EXPECT_EQ(atRender.front(), (std::pair<std::size_t, qint64>{0, 61}));
  // The first item shows as soon as it is in the store, the others still copying.
  EXPECT_EQ(atRender[1], (std::pair<std::size_t, qint64>{1, 60}));
  EXPECT_EQ(atRender.back(), (std::pair<std::size_t, qint64>{60, 0}));
  // Not a render per item: one at the start, then one per quarter second.
  const auto quarters = std::chrono::duration_cast<std::chrono::milliseconds>(copying) /
                        std::chrono::milliseconds(250);
  EXPECT_LE(atRender.size(), 3u + static_cast<std::size_t>(quarters));
  for (std::size_t i = 1; i < atRender.size(); ++i) {
    EXPECT_GT(atRender[i].first, atRender[i - 1].first) << "a render with nothing new";
  }
  // One alert with the one failure, after the items were added.
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_TRUE(alerts_.shown[0].informativeText.startsWith("gone — "));
  EXPECT_EQ(namesOf(entries()).front(), "file 0");
  EXPECT_EQ(namesOf(entries()).back(), "file 59");
}

// Held open, not for a drag: both keys, Escape among them.
TEST_F(ControllerTest, ATakenDropHoldsTheShelfOpenWithBothKeys) {
  ShelfController& shelf = launch();
  std::vector<std::pair<bool, bool>> placed;
  QObject::connect(&shelf, &ShelfController::positioned,
                   [&](bool animated, bool forDrop) { placed.emplace_back(animated, forDrop); });
  ASSERT_TRUE(shelf.accept({makeFile("a")}));
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(placed, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_TRUE(registered(HotKeyCode::Escape));
}

TEST_F(ControllerTest, AnEmptyDropIsRefusedAndChangesNothing) {
  ShelfController& shelf = launch();
  EXPECT_FALSE(shelf.accept({}));
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(queue_.size(), 0u);
}

TEST_F(ControllerTest, ADropWhileQuittingIsRefusedAndTheShelfStaysClosed) {
  const auto stored = startWith({"kept.txt"});
  ShelfController& shelf = launch();
  shelf.remove(stored[0]);  // work in flight, the shelf still closed
  postQuitRequest();
  ASSERT_TRUE(quitting());
  ASSERT_EQ(ended_, 0);
  ASSERT_EQ(queue_.size(), 1u);
  int placed = 0;
  QObject::connect(&shelf, &ShelfController::positioned, [&] { ++placed; });

  EXPECT_FALSE(shelf.accept({makeFile("late.txt")}));
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(queue_.size(), 1u);
}

TEST_F(ControllerTest, APathThatNamesNoFileOfItsOwnIsAFailureLineAndNeverReachesTheStore) {
  ShelfController& shelf = launch();
  // Read only up to its NUL byte, the last one would name a file that exists.
  const fs::path real = makeFile("real.txt");
  const fs::path withNul(real.native() + std::string("\0tail", 5));
  ASSERT_TRUE(shelf.accept({fs::path("relative/name"), fs::path(), withNul}));
  runWorkerAndReports();
  EXPECT_TRUE(entries().empty());
  ASSERT_EQ(alerts_.shown.size(), 1u);
  const QStringList lines = alerts_.shown[0].informativeText.split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("name — ")) << lines[0].toStdString();
  const auto stored = storage_.entries();
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(stored.value().empty());
}

TEST_F(ControllerTest, TwoDropsOnTheRealWorkerAreReportedInTheOrderTaken) {
  SerialQueue worker(storageQueueLabel());
  ShelfController& shelf = launch(&worker);
  // A larger first drop, so that a queue that ran them side by side would
  // report the second one first.
  ASSERT_TRUE(shelf.accept({makeFile("first-1", std::string(4 << 20, 'x')),
                            makeFile("first-2", std::string(4 << 20, 'y'))}));
  ASSERT_TRUE(shelf.accept({makeFile("second")}));
  ASSERT_TRUE(spinUntil([&] { return pending() == 0; }));
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"first-1", "first-2", "second"}));
}

TEST_F(ControllerTest, AReportThatFindsTheControllerGoneDoesNothing) {
  const fs::path a = makeFile("a.txt");
  ASSERT_TRUE(launch().accept({a}));
  dropController();
  runWorkerAndReports();  // the copy still runs; its report finds nobody
  const auto stored = storage_.entries();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value().size(), 1u);
  EXPECT_TRUE(alerts_.shown.empty());
}

// Content dropped or pasted (an image, a link, text) is one new item of one
// file the store writes, counted and held open as any drop.
TEST_F(ControllerTest, ContentBecomesOneItemOfOneFileWrittenByTheStore) {
  ShelfController& shelf = launch();
  const DroppedContent link{DroppedContent::Kind::link, {}, "https://example.org/a", "Example"};
  ASSERT_TRUE(shelf.acceptContent(link));
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(queue_.size(), 1u);
  runWorkerAndReports();
  EXPECT_EQ(pending(), 0);
  ASSERT_EQ(namesOf(entries()), std::vector<std::string>{"Example.desktop"});
  std::ifstream file(entries()[0].file());
  const std::string written((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(written,
            "[Desktop Entry]\nVersion=1.0\nType=Link\nName=Example\nURL=https://example.org/a\n"
            "Icon=text-html\n");
  EXPECT_TRUE(alerts_.shown.empty());
  const auto stored = storage_.entries();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value(), entries());
}

TEST_F(ControllerTest, ContentTheStoreCannotTakeIsOneAlertLineAndAddsNothing) {
  ShelfController& shelf = launch();
  // Only a store folder that cannot be made (a file in its place) stops a
  // new file of a safe name.
  fs::create_directories(storage_.directory().parent_path());
  fs::remove_all(storage_.directory());
  { std::ofstream(storage_.directory()) << "in the way"; }
  ASSERT_TRUE(shelf.acceptContent({DroppedContent::Kind::text, "words", {}, {}}));
  runWorkerAndReports();
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(pending(), 0);
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Some items couldn’t be added.");
  EXPECT_TRUE(alerts_.shown[0].informativeText.startsWith("words.txt — "))
      << alerts_.shown[0].informativeText.toStdString();

  // Content of no kind the shelf keeps never reaches the store at all.
  const DropReport refused =
      storeContent({DroppedContent::Kind::image, "not a picture", {}, {}},
                   [](const std::string&, std::string_view) -> Result<ShelfEntry> {
                     ADD_FAILURE() << "reached the store";
                     return PlatformError{errnoCode(EIO), {}, "unreachable"};
                   });
  EXPECT_TRUE(refused.added.empty());
  EXPECT_EQ(refused.dropped, 1);
  EXPECT_EQ(refused.failures.size(), 1);
}

TEST_F(ControllerTest, ContentWhileQuittingIsRefused) {
  ShelfController& shelf = launch();
  postQuitRequest();
  ASSERT_TRUE(quitting());
  EXPECT_FALSE(shelf.acceptContent({DroppedContent::Kind::text, "late", {}, {}}));
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(queue_.size(), 0u);
}

}  // namespace
}  // namespace tessel::testing
