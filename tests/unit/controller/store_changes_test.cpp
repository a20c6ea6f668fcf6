// Changes other programs make to the store while the shelf runs: the store
// is the truth, and the shelf follows it without a flicker of its own adds
// and removals.

#include <cstdlib>
#include <fstream>
#include <set>

#include "controller/store_watch.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

class StoreChanges : public ShelfTest {
 public:
  // What the shelf shows, in order, after each hand-over to its view.
  void recordRenders() {
    QObject::connect(&controller(), &ShelfController::rendered,
                     [this](const ShelfEntries& shown, qint64) {
                       renders_.push_back(namesOf(shown.toVector()));
                     });
  }
  // The watch settles, lists the store on the worker, and the shelf takes
  // the listing.
  bool settle() {
    if (!spinUntil([this] { return queue_.size() > 0; }, std::chrono::seconds(5))) return false;
    runWorkerAndReports();
    return true;
  }
  // Nothing more comes from the watch for well past its settling time.
  void quietly() {
    spinUntil([] { return false; }, 3 * StoreWatch::kSettle);
    runWorkerAndReports();
  }
  fs::path backup() const { return root() / "backup"; }
  std::vector<std::vector<std::string>> renders_;
};

TEST_F(StoreChanges, TheShelfFollowsWhatOtherProgramsDoToTheStore) {
  struct Case {
    const char* what;
    std::function<void(StoreChanges&, const std::vector<ShelfEntry>&)> change;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"a container deleted",
       [](StoreChanges&, const std::vector<ShelfEntry>& stored) {
         fs::remove_all(stored[1].container());
       },
       {"one", "three"}},
      {"the whole Tessel folder deleted",
       [](StoreChanges& test, const std::vector<ShelfEntry>&) {
         fs::remove_all(test.storeDir().parent_path());
       },
       {}},
      {"a container restored from a backup",
       [](StoreChanges& test, const std::vector<ShelfEntry>& stored) {
         fs::copy(test.backup(), stored[1].container(), fs::copy_options::recursive);
       },
       {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(storeDir().parent_path());
    fs::remove_all(backup());
    const std::vector<ShelfEntry> stored = startWith({"one", "two", "three"});
    ASSERT_EQ(stored.size(), 3u);
    // The restore's backup: the second container, gone from the store
    // before the launch.
    const bool restoring = c.shown.size() == 3;
    if (restoring) {
      fs::copy(stored[1].container(), backup(), fs::copy_options::recursive);
      fs::remove_all(stored[1].container());
    }
    launch();
    recordRenders();
    ASSERT_EQ(entries().size(), restoring ? 2u : 3u);

    c.change(*this, stored);
    ASSERT_TRUE(settle()) << "the change was not noticed";
    EXPECT_EQ(namesOf(entries()), c.shown);
    EXPECT_EQ(view().tiles().size(), c.shown.size());
    quietly();
    EXPECT_EQ(renders_, (std::vector<std::vector<std::string>>{c.shown}))
        << "one hand-over for the change, none after";
    dropController();
    renders_.clear();
  }
}

// The watch names the containers that came or went, so that the shelf
// reads those alone; where it cannot say (the folder itself went), the
// whole store is listed again.
TEST_F(StoreChanges, TheWatchNamesWhatCameOrWent) {
  fs::create_directories(storeDir());
  QObject parent;
  StoreWatch watch(storeDir(), &parent);
  watch.arm();
  int changed = 0;
  QObject::connect(&watch, &StoreWatch::changed, [&changed] { ++changed; });
  const auto settled = [&] {
    return spinUntil([&changed] { return changed > 0; }, std::chrono::seconds(5));
  };

  fs::create_directory(storeDir() / "came");
  fs::create_directory(storeDir() / ".staging");  // the store's own copy in flight
  fs::create_directory(storeDir() / "went");
  fs::rename(storeDir() / "went", root() / "went");
  ASSERT_TRUE(settled());
  StoreWatch::Changes changes = watch.takeChanges();
  EXPECT_FALSE(changes.whole);
  EXPECT_EQ(changes.names, (std::set<std::string>{"came", "went"}));
  EXPECT_TRUE(watch.takeChanges().names.empty()) << "taken once";

  changed = 0;
  fs::remove_all(storeDir());
  ASSERT_TRUE(settled());
  changes = watch.takeChanges();
  EXPECT_TRUE(changes.whole);
  EXPECT_TRUE(changes.names.empty());
}

// Hundreds of items copied in by another program at once are still named,
// each of them: the shelf reads those, never the whole store again.
TEST_F(StoreChanges, HundredsOfItemsCopiedInAtOnceAreNamedEachOne) {
  fs::create_directories(storeDir());
  QObject parent;
  StoreWatch watch(storeDir(), &parent);
  watch.arm();
  int changed = 0;
  QObject::connect(&watch, &StoreWatch::changed, [&changed] { ++changed; });

  const fs::path elsewhere = root() / "elsewhere";
  std::set<std::string> made;
  for (int i = 0; i < 600; ++i) {
    const std::string name = std::to_string(1700000000000000LL + i) + "-" + std::to_string(i);
    fs::create_directories(elsewhere / name);
    std::ofstream(elsewhere / name / "item") << i;
    made.insert(name);
  }
  const std::string copy = "cp -a '" + elsewhere.string() + "/.' '" + storeDir().string() + "/'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  ASSERT_TRUE(spinUntil([&changed] { return changed > 0; }, std::chrono::seconds(5)));
  spinUntil([] { return false; }, 2 * StoreWatch::kSettle);  // every event read
  const StoreWatch::Changes changes = watch.takeChanges();
  EXPECT_FALSE(changes.whole) << "the whole store would be listed again";
  EXPECT_EQ(changes.names, made);
}

// After the whole folder went, the store made anew is watched again.
TEST_F(StoreChanges, AStoreMadeAnewIsWatchedAgain) {
  const std::vector<ShelfEntry> stored = startWith({"one"});
  launch();
  fs::remove_all(storeDir().parent_path());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(entries().empty());
  startWith({"restored"});
  ASSERT_TRUE(settle()) << "the new store folder is not watched";
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"restored"}));
}

// The shelf's own adds and removals come through their reports alone: the
// listings their changes cause find the shelf already up to date.
TEST_F(StoreChanges, TheShelfsOwnAddsAndRemovalsShowOnceAndStay) {
  const std::vector<ShelfEntry> stored = startWith({"one", "two"});
  ShelfController& shelf = launch();
  recordRenders();

  ASSERT_TRUE(shelf.accept({makeFile("dropped")}));
  runWorkerAndReports();
  quietly();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"one", "two", "dropped"}));

  // A listing that goes to the worker before a removal sees the item still
  // there, and its report comes before the removal's: the tile neither
  // comes back nor goes twice.
  fs::remove_all(stored[0].container());
  ASSERT_TRUE(spinUntil([this] { return queue_.size() > 0; }, std::chrono::seconds(5)));
  shelf.remove(stored[1]);
  ASSERT_EQ(queue_.size(), 2u);
  runWorkerAndReports();
  quietly();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"dropped"}));

  EXPECT_EQ(renders_, (std::vector<std::vector<std::string>>{
                          {"one", "two"},  // the drop taken: one in flight
                          {"one", "two", "dropped"},
                          {"two", "dropped"},
                          {"dropped"},
                      }));
}

}  // namespace
}  // namespace tessel::testing
