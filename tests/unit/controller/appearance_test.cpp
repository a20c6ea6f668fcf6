/*
 * Drives the appearance and opacity choices through the running controller and checks that they
 * reach the settings, the menu's ticks and the panel. The parameterized test stores settings,
 * launches, triggers one menu item and compares the outcome; the last test launches on stored
 * values without touching the menu. Settings have to be stored before launch() in both, as that is
 * the state the program starts from.
 */
#include <QApplication>
#include <optional>

#include "look/look.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

struct AppearanceCase {
  const char* name;
  // Settings lines as text; when empty, nothing is written before the launch.
  QByteArray stored;
  const char* chosen;  // the menu item's title
  const char* key;
  const char* storedAfter;
  std::vector<std::string> ticked;
  std::optional<bool> dark;  // none: the panel has no palette of its own
  double glass;
};

// The leading colons are needed: inside tessel::testing a bare testing:: would name this
// namespace, not GoogleTest's.
class Appearance : public ShelfTest, public ::testing::WithParamInterface<AppearanceCase> {};

TEST_P(Appearance, FollowsTheMenuChoiceAtOnce) {
  const AppearanceCase& c = GetParam();
  if (!c.stored.isEmpty()) storeSettings(c.stored);
  ShelfController& s = launch();
  int applied = 0;
  // Connected after the launch, so the count covers the menu choice alone.
  QObject::connect(&s, &ShelfController::appearanceChanged, [&] { ++applied; });

  QAction* item = menuItem(c.chosen);
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(storedSetting(c.key), c.storedAfter);
  EXPECT_EQ(ticked(), c.ticked);

  // this-> is needed because the new variable hides the method of the same name.
  ShelfPanel& panel = this->panel();
  // Without a value the panel must carry no palette of its own: a resolve mask of 0 means no
  // colour is set on it, so it takes the application's. The rows that start from 1 or 2 show that
  // a forced palette is taken back.
  if (c.dark) {
    EXPECT_TRUE(panel.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(usesDarkAppearance(panel.palette()), *c.dark);
  } else {
    EXPECT_FALSE(panel.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(panel.palette().resolveMask(), 0u);
    EXPECT_EQ(usesDarkAppearance(panel.palette()), usesDarkAppearance(QApplication::palette()));
  }
  // The view inside draws with what the panel is given.
  EXPECT_EQ(usesDarkAppearance(shelfView().palette()), usesDarkAppearance(panel.palette()));
  EXPECT_DOUBLE_EQ(glassOpacity(), c.glass);
}

// The rows with nothing stored for a group show its defaults, Follow Desktop and 75%. Ticks are
// listed for both groups, so a choice in one that disturbed the other would fail: Fifty stores 50
// and must keep Always On.
INSTANTIATE_TEST_SUITE_P(
    , Appearance,
    ::testing::Values(
        AppearanceCase{
            "AlwaysOn", "", "Always On", "ShelfNightShift", "1", {"Always On", "75%"}, true, 0.75},
        AppearanceCase{"AlwaysOff",
                       "ShelfNightShift=1\n",
                       "Always Off",
                       "ShelfNightShift",
                       "2",
                       {"Always Off", "75%"},
                       false,
                       0.75},
        AppearanceCase{"FollowAfterAlwaysOn",
                       "ShelfNightShift=1\n",
                       "Follow Desktop",
                       "ShelfNightShift",
                       "0",
                       {"Follow Desktop", "75%"},
                       std::nullopt,
                       0.75},
        AppearanceCase{"FollowAfterAlwaysOff",
                       "ShelfNightShift=2\n",
                       "Follow Desktop",
                       "ShelfNightShift",
                       "0",
                       {"Follow Desktop", "75%"},
                       std::nullopt,
                       0.75},
        AppearanceCase{"Hundred",
                       "",
                       "100%",
                       "ShelfOpacityPercent",
                       "100",
                       {"Follow Desktop", "100%"},
                       std::nullopt,
                       1.0},
        AppearanceCase{"Fifty",
                       "ShelfNightShift=1\n",
                       "50%",
                       "ShelfOpacityPercent",
                       "50",
                       {"Always On", "50%"},
                       true,
                       0.5},
        AppearanceCase{"SeventyFive",
                       "ShelfOpacityPercent=100\n",
                       "75%",
                       "ShelfOpacityPercent",
                       "75",
                       {"Follow Desktop", "75%"},
                       std::nullopt,
                       0.75}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F on the parameterized fixture, so GetParam() cannot be used here.
TEST_F(Appearance, AStoredModeIsAppliedAtLaunch) {
  // Both values differ from the defaults, so a launch that ignored either would fail.
  storeSettings("ShelfNightShift=1\nShelfOpacityPercent=100\n");
  launch();
  EXPECT_TRUE(usesDarkAppearance(panel().palette()));
  EXPECT_EQ(ticked(), (std::vector<std::string>{"Always On", "100%"}));
  EXPECT_DOUBLE_EQ(glassOpacity(), 1.0);
}

}  // namespace
}  // namespace tessel::testing
