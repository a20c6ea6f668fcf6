#include "controller/shelf_controller.h"
#include "tests/unit/controller/controller_fixture.h"

namespace tessel::testing {
namespace {

TEST_F(ControllerTest, AFreshControllerMakesNothingOnDiskBeforeTheLaunch) {
  controller();
  EXPECT_FALSE(fs::exists(storeDir())) << "nothing is made on disk before the shelf is loaded";
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(quitting());
}

TEST_F(ControllerTest, TheLaunchListsTheStoreOldestFirst) {
  startWith({"first", "second", "third"});
  launch();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(alerts_.shown.empty());
}

TEST_F(ControllerTest, AStoreThatCannotBeListedIsOneAlertThenAnEmptyShelfThatTakesDrops) {
  // A file where the store's folder should be.
  fs::create_directories(storeDir().parent_path());
  std::ofstream(storeDir()) << "not a folder\n";
  const auto failure = storage_.entries();
  ASSERT_FALSE(failure.ok());

  ShelfController& shelf = launch();
  EXPECT_TRUE(alerts_.shown.empty()) << "the alert waits for the event loop";
  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  EXPECT_EQ(alerts_.shown[0].informativeText, QString::fromStdString(failure.error().description));
  EXPECT_TRUE(entries().empty());

  // Once the obstacle is gone, drops land as usual.
  fs::remove(storeDir());
  ASSERT_TRUE(shelf.accept({makeFile("after.txt")}));
  runWorkerAndReports();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"after.txt"}));
  EXPECT_EQ(alerts_.shown.size(), 1u);
}

// The program lists the store while Qt starts; the launch then takes that
// listing, with its failure if it failed, and does not list the store again.
TEST_F(ControllerTest, TheLaunchTakesTheListingMadeBeforeIt) {
  ASSERT_TRUE(storage_.insert(makeFile("early.txt")).ok());
  const Result<ShelfListing> early = storage_.list();
  ASSERT_TRUE(early.ok());
  ASSERT_TRUE(storage_.insert(makeFile("late.txt")).ok());
  int asked = 0;
  listing_ = [&] {
    ++asked;
    return Result<StoreListing>(StoreListing(early.value()));
  };
  launch();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"early.txt"}));
  EXPECT_EQ(asked, 1);

  // A listing that failed is reported as the store's own failure would be.
  dropController();
  listing_ = [] { return Result<StoreListing>(PlatformError{errnoCode(EACCES), "/x", "denied"}); };
  launch();
  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  EXPECT_EQ(alerts_.shown[0].informativeText, "denied");
  EXPECT_TRUE(entries().empty());
}

// The closed tab needs none of the items: the panel shows before the
// store's listing is even taken, and the items join it once it is back.
TEST_F(ControllerTest, ThePanelShowsBeforeTheStoresListingIsTaken) {
  startWith({"one", "two"});
  std::optional<bool> shownWhenListed;
  listing_ = [&] {
    shownWhenListed = panel().isVisible();
    return storage_.openListing();
  };
  launch();
  ASSERT_TRUE(shownWhenListed.has_value());
  EXPECT_TRUE(*shownWhenListed) << "the launch waited for the listing";
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"one", "two"}));
}

// A drop taken while the launch's listing is still out waits behind it on
// the worker, so its item shows once, after the listed ones.
TEST_F(ControllerTest, ADropTakenWhileTheLaunchListsShowsOnceAfterTheListedItems) {
  startWith({"one", "two"});
  ShelfController& shelf = startOnly();
  ASSERT_EQ(queue_.size(), 1u) << "the listing waits on the worker";
  ASSERT_TRUE(shelf.accept({makeFile("dropped")}));
  EXPECT_EQ(pending(), 1);
  runWorkerAndReports();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"one", "two", "dropped"}));
  EXPECT_EQ(pending(), 0);
}

}  // namespace
}  // namespace tessel::testing
