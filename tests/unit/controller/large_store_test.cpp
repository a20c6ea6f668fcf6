// A large store at the launch, and many changes to it while the shelf runs:
// what the top of the card shows comes first, the rest joins it in parts,
// and whatever changes meanwhile ends as the store is.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "controller/store_watch.h"
#include "panel_view/shelf_layout.h"
#include "store/store_listing.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

class LargeStore : public ShelfTest {
 public:
  // `count` containers in `folder` as the store names them, with stamps
  // from `stamp` on, each holding one file "item N"; made with plain system
  // calls, no sync, so that thousands take a moment. Their names, in order.
  static std::vector<std::string> makeContainers(const fs::path& folder, std::size_t count,
                                                 long long stamp = 1700000000000000LL) {
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%lld-%08zX-0000-4000-8000-000000000000",
                    stamp + static_cast<long long>(i), i);
      const fs::path container = folder / name;
      EXPECT_EQ(::mkdir(container.c_str(), 0700), 0);
      const fs::path file = container / ("item " + std::to_string(i));
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      EXPECT_GE(fd, 0);
      ::close(fd);
      names.push_back(name);
    }
    return names;
  }

  // What the shelf shows, by container name.
  std::vector<std::string> shownContainers() const {
    std::vector<std::string> names;
    for (const ShelfEntry& entry : entries()) names.push_back(entry.container().filename());
    return names;
  }
  // What the store holds, by container name, in its order.
  std::vector<std::string> storedContainers() const {
    const Result<std::vector<ShelfEntry>> stored = storage_.entries();
    EXPECT_TRUE(stored.ok());
    std::vector<std::string> names;
    if (stored.ok()) {
      for (const ShelfEntry& entry : stored.value()) names.push_back(entry.container().filename());
    }
    return names;
  }

  // Runs the worker and its reports until the watch has nothing more to
  // say for well past its settling time.
  void settleAll() {
    runWorkerAndReports();
    while (spinUntil([this] { return queue_.size() > 0; }, 2 * StoreWatch::kSettle))
      runWorkerAndReports();
  }
};

// The card opened at once shows the oldest items while the rest of a large
// store is still being read; the count grows as the rest comes, in order,
// none twice, none lost.
TEST_F(LargeStore, TheTopOfTheCardShowsBeforeTheListingOfALargeStoreEnds) {
  constexpr std::size_t kItems = 20000;
  const std::vector<std::string> names = makeContainers(storeDir(), kItems);
  std::vector<std::size_t> counts;
  QObject::connect(
      &shelf(), &ShelfController::rendered,
      [&counts](const ShelfEntries& shown, qint64) { counts.push_back(shown.size()); });
  startOnly();
  shelf().toggle();  // opened before anything is listed
  ASSERT_EQ(queue_.size(), 1u);
  queue_.runNext();
  drainMainQueue();

  // The first screenful, and tiles for it.
  const std::vector<std::string> first = shownContainers();
  ASSERT_FALSE(first.empty()) << "nothing shown after the listing's first job";
  EXPECT_LT(first.size(), kItems) << "the card waited for the whole store";
  EXPECT_GT(queue_.size(), 0u) << "the rest is not being read";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), names.begin()))
      << "the first shown are not the oldest";
  ASSERT_FALSE(view().tiles().empty());
  EXPECT_EQ(view().tilesBegin(), 0u);
  std::size_t index = 0;
  for (EntryView* tile : view().tiles()) {
    EXPECT_EQ(tile->entry().container().filename(), names[index++]);
  }
  EXPECT_LE(view().tiles().size(), first.size()) << "tiles beyond the first screenful";

  // The card slides open to its full size meanwhile: the parts that follow
  // change the count, not the card's size, and do not start its slide over.
  ASSERT_TRUE(motion().slide().has_value());
  const QRectF target = motion().slide()->target;
  ASSERT_TRUE(spinUntil([this] { return motion().slide() && motion().slide()->startTime; }));
  const QRectF start = motion().slide()->start;
  now_ += 0.1;  // a part of the way
  ASSERT_TRUE(spinUntil([&] { return QRectF(frame()) != start; }));
  queue_.runNext();
  drainMainQueue();
  EXPECT_GT(entries().size(), first.size());
  ASSERT_TRUE(motion().slide().has_value());
  EXPECT_EQ(motion().slide()->start, start) << "a part started the slide over";
  EXPECT_EQ(motion().slide()->target, target);

  // The rest, part after part.
  while (queue_.size() > 0) runWorkerAndReports();
  EXPECT_EQ(shownContainers(), names);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_EQ(counts.back(), kItems);
  EXPECT_TRUE(alerts_.shown.empty());
}

// What the shelf and other programs do while a large store is being listed
// ends as the store is: nothing shown twice, nothing lost, nothing kept that
// went, in the store's order.
TEST_F(LargeStore, ChangesWhileTheLaunchListsEndAsTheStoreIs) {
  struct Case {
    const char* what;
    // Done once the first part shows, before the rest is read.
    std::function<void(LargeStore&, const std::vector<std::string>&)> change;
  };
  const std::vector<Case> cases = {
      {"the shelf's own drop",
       [](LargeStore& test, const std::vector<std::string>&) {
         ASSERT_TRUE(test.shelf().accept({test.makeFile("dropped")}));
       }},
      {"the shelf's own removal of an item shown",
       [](LargeStore& test, const std::vector<std::string>&) {
         test.shelf().remove(test.entries()[3]);
       }},
      {"another program deletes one not yet read, and one shown",
       [](LargeStore& test, const std::vector<std::string>& names) {
         fs::remove_all(test.storeDir() / names[1500]);
         fs::remove_all(test.storeDir() / names[5]);
       }},
      {"another program adds one among the shown and one after all",
       [](LargeStore& test, const std::vector<std::string>&) {
         makeContainers(test.storeDir(), 1, 1700000000000002LL);  // the clock set back
         makeContainers(test.storeDir(), 1, 1800000000000000LL);
       }},
      {"another program renames one not yet read away and back",
       [](LargeStore& test, const std::vector<std::string>& names) {
         fs::rename(test.storeDir() / names[1800], test.root() / "away");
         fs::rename(test.root() / "away", test.storeDir() / names[1800]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(storeDir().parent_path());
    const std::vector<std::string> names = makeContainers(storeDir(), 2000);
    startOnly();
    queue_.runNext();
    drainMainQueue();
    ASSERT_LT(entries().size(), names.size()) << "no part was left to read";
    c.change(*this, names);
    settleAll();

    const std::vector<std::string> shown = shownContainers();
    EXPECT_EQ(shown, storedContainers());
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
    EXPECT_EQ(view().tiles().empty(), shown.empty());
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(alerts_.shown.empty()) << alerts_.shown.front().informativeText.toStdString();
    dropController();
    alerts_.shown.clear();
  }
}

// Another program copying hundreds of items into the store is followed by
// reading those containers, not by listing the whole store: an item the
// shelf was not shown (its launch took a listing made before the item came)
// stays unshown.
TEST_F(LargeStore, SixHundredItemsCopiedInAreReadByNameNotByListingTheStore) {
  makeContainers(storeDir(), 3);
  const Result<ShelfListing> early = storage_.list();
  ASSERT_TRUE(early.ok());
  const std::vector<std::string> late = makeContainers(storeDir(), 1, 1750000000000000LL);
  listing_ = [&early] { return Result<StoreListing>(StoreListing(early.value())); };
  launch();
  ASSERT_EQ(entries().size(), 3u);

  const std::vector<std::string> copied =
      makeContainers(root() / "elsewhere", 600, 1760000000000000LL);
  const std::string copy =
      "cp -a '" + (root() / "elsewhere").string() + "/.' '" + storeDir().string() + "/'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  settleAll();

  std::vector<std::string> expected = storedContainers();
  expected.erase(std::find(expected.begin(), expected.end(), late[0]));
  EXPECT_EQ(shownContainers(), expected) << "the whole store was listed again";
  EXPECT_EQ(entries().size(), 603u);
}

// Thousands of names are read a part at a time; a name that changes again
// while its part is read is read again, so the end is the store as it is.
TEST_F(LargeStore, NamesThatChangeWhileTheirPartIsReadEndAsTheStoreIs) {
  makeContainers(storeDir(), 2);
  launch();
  const std::vector<std::string> added = makeContainers(storeDir(), 6000, 1760000000000000LL);
  ASSERT_TRUE(spinUntil([this] { return queue_.size() > 0; }, std::chrono::seconds(5)));
  queue_.runNext();                          // the first part of the names read: all there then
  fs::remove_all(storeDir() / added[10]);    // read, then deleted
  fs::remove_all(storeDir() / added[5000]);  // deleted before its part
  makeContainers(storeDir(), 1, 1700000000000001LL);
  settleAll();
  EXPECT_EQ(shownContainers(), storedContainers());
  EXPECT_EQ(entries().size(), 2u + 6000u - 2u + 1u);
}

// The first part of the launch's listing holds every tile a full card shows
// at once, its margin rows included, on a screen 8,640 pixels tall.
TEST(LaunchListing, TheFirstPartFillsTheTallestCard) {
  const TileWindow window = tileWindow(1000000, 2, 0, 8640, 1);
  EXPECT_EQ(window.begin, 0u);
  EXPECT_LE(window.end, StoreListing::kFirstPart);
}

}  // namespace
}  // namespace tessel::testing
