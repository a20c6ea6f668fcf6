#include "controller/shelf_controller.h"
#include "tests/unit/controller/controller_fixture.h"

namespace tessel::testing {
namespace {

TEST_F(ControllerTest, AFreshControllerHoldsNothingAndOffersThreeOpacities) {
  ShelfController& shelf = controller();
  EXPECT_TRUE(shelf.entries().empty());
  EXPECT_EQ(shelf.pending(), 0);
  EXPECT_FALSE(shelf.isOpen());
  EXPECT_FALSE(shelf.quitting());
  EXPECT_EQ(shelf.opacityOptions(), (std::vector<qint64>{50, 75, 100}));
  EXPECT_FALSE(fs::exists(storeDir())) << "nothing is made on disk before the shelf is loaded";
}

TEST_F(ControllerTest, LoadingListsTheStoreOldestFirst) {
  const auto loaded = startWith({"first", "second", "third"});
  EXPECT_EQ(namesOf(loaded), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(alerts_.shown.empty());
}

TEST_F(ControllerTest, AStoreThatCannotBeListedIsOneAlertThenAnEmptyShelfThatTakesDrops) {
  // A file where the store's folder should be.
  fs::create_directories(storeDir().parent_path());
  std::ofstream(storeDir()) << "not a folder\n";
  const auto failure = storage_.entries();
  ASSERT_FALSE(failure.ok());

  ShelfController& shelf = controller();
  shelf.loadShelf();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  EXPECT_EQ(alerts_.shown[0].informativeText, QString::fromStdString(failure.error().description));
  EXPECT_TRUE(shelf.entries().empty());

  // Once the obstacle is gone, drops land as usual.
  fs::remove(storeDir());
  ASSERT_TRUE(shelf.accept({makeFile("after.txt")}));
  runWorkerAndReports();
  EXPECT_EQ(namesOf(shelf.entries()), (std::vector<std::string>{"after.txt"}));
  EXPECT_EQ(alerts_.shown.size(), 1u);
}

// The program lists the store while Qt starts; the launch then takes that
// listing, with its failure if it failed, and any later load lists anew.
TEST_F(ControllerTest, TheFirstLoadTakesTheListingMadeBeforeAndLaterOnesListTheStore) {
  ASSERT_TRUE(storage_.insert(makeFile("early.txt")).ok());
  const Result<std::vector<ShelfEntry>> early = storage_.entries();
  ASSERT_TRUE(early.ok());
  ASSERT_TRUE(storage_.insert(makeFile("late.txt")).ok());
  int asked = 0;
  listing_ = [&] {
    ++asked;
    return early;
  };
  ShelfController& shelf = controller();
  shelf.loadShelf();
  EXPECT_EQ(namesOf(shelf.entries()), (std::vector<std::string>{"early.txt"}));
  shelf.loadShelf();
  EXPECT_EQ(namesOf(shelf.entries()), (std::vector<std::string>{"early.txt", "late.txt"}));
  EXPECT_EQ(asked, 1);

  // A listing that failed is reported as the store's own failure would be.
  dropController();
  listing_ = [] {
    return Result<std::vector<ShelfEntry>>(PlatformError{errnoCode(EACCES), "/x", "denied"});
  };
  controller().loadShelf();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Tessel couldn’t load the shelf.");
  EXPECT_EQ(alerts_.shown[0].informativeText, "denied");
  EXPECT_TRUE(controller().entries().empty());
}

}  // namespace
}  // namespace tessel::testing
