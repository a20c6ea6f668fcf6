// The shelf's card is made when the shelf first needs it, and then shows
// everything that happened while it did not exist.

#include "controller/store_watch.h"
#include "look/look.h"
#include "look/shelf_colors.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

class LazyCard : public ShelfTest {
 public:
  // A change another program made to the store, followed by the shelf.
  bool storeChangeFollowed() {
    if (!spinUntil([this] { return queue_.size() > 0; }, std::chrono::seconds(5))) return false;
    runWorkerAndReports();
    return true;
  }
};

TEST_F(LazyCard, AClosedShelfMakesNoneWhateverHappens) {
  const std::vector<ShelfEntry> stored = startWith({"one", "two"});
  launch();
  fs::remove_all(stored[0].container());
  ASSERT_TRUE(storeChangeFollowed());
  menuItem("Always On")->trigger();
  menuItem("50%")->trigger();
  screensChanged();
  shelfView().setTranslucent(true);
  EXPECT_FALSE(view().hasCard());
  EXPECT_EQ(frame(), kClosedFrame);
}

struct OpenCase {
  const char* name;
  std::function<void(LazyCard&)> open;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.name;
}

class LazyCardOpening : public LazyCard, public ::testing::WithParamInterface<OpenCase> {};

// However it first opens, the card is there before the slide's first step,
// with the items and the look of the shelf as they are by then.
TEST_P(LazyCardOpening, ShowsWhatChangedBeforeItExisted) {
  const std::vector<ShelfEntry> stored = startWith({"one", "two", "three"});
  launch();
  // Another program takes an item out of the store; the look is chosen.
  fs::remove_all(stored[1].container());
  ASSERT_TRUE(storeChangeFollowed());
  menuItem("Always On")->trigger();
  menuItem("50%")->trigger();
  ASSERT_FALSE(view().hasCard());

  GetParam().open(*this);
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(view().hasCard()) << "made only on a later step of the slide";
  settle();
  // (The tab stays in the window's shape while a drag is over it.)
  EXPECT_FALSE(view().card()->isHidden());
  EXPECT_EQ(view().count()->text(), "2 items");
  ASSERT_EQ(view().tiles().size(), 2u);
  EXPECT_EQ(view().tiles()[0]->entry().container(), stored[0].container());
  EXPECT_EQ(view().tiles()[1]->entry().container(), stored[2].container());
  EXPECT_TRUE(usesDarkAppearance(view().card()->palette()));
  EXPECT_EQ(view().divider()->color(), dividerColor(true));
  EXPECT_DOUBLE_EQ(glassOpacity(), 0.5);
  EXPECT_EQ(view().tint()->opacity(), glassLook(0.5, true).stackAlpha);
}

INSTANTIATE_TEST_SUITE_P(
    , LazyCardOpening,
    ::testing::Values(OpenCase{"TheTab", [](LazyCard& t) { t.view().tab()->click(); }},
                      OpenCase{"ToggleShelf",
                               [](LazyCard& t) { t.menuItem("Toggle Shelf")->trigger(); }},
                      OpenCase{"AFileDragOverTheTab",
                               [](LazyCard& t) {
                                 EXPECT_EQ(t.shelfView().updateFileDrag(FileDrag{{"/tmp/one.txt"}}),
                                           Qt::CopyAction);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::testing
