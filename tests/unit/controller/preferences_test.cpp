/*
 * Writes settings text, launches a controller over it and compares three things: the ticks in the
 * tray menu, the glass opacity in use and the text left in the settings file. Settings have to be
 * stored before launch(), because the launch is what reads them and may write one back. The menu
 * tests then make a choice through the running controller, drop it and launch again, so the file
 * is all that carries the choice over. A separate test checks the mapping between appearances and
 * stored integers without any controller.
 */
#include <QFile>
#include <QSettings>
#include <functional>
#include <utility>

#include "controller/shelf_controller.h"
#include "look/look.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

// The helpers pass through to the fixture, so test bodies can name keys and lines directly. They
// act on the settings file and not on a running controller, so text stored after launch() is not
// what that launch has read.
class Preferences : public ShelfTest {
 public:
  void store(const QByteArray& lines) { storeSettings(lines); }
  // The text the file holds under `key`; empty when there is none.
  QString storedText(const QString& key) const { return storedSetting(key); }

  // What the tray menu ticks for an appearance and an opacity in use.
  static std::vector<std::string> ticksFor(Appearance appearance, qint64 opacity) {
    const char* title = appearance == Appearance::followDesktop ? "Follow Desktop"
                        : appearance == Appearance::dark        ? "Always On"
                                                                : "Always Off";
    // The appearance comes first and the opacity second, the order ticked() is compared in: light
    // with 50 gives "Always Off", "50%".
    return {title, std::to_string(opacity) + "%"};
  }
};

// The value in use and the text in the file are separate fields because they may differ: a stored
// 60 is used as 75 while the file goes on holding "60".
struct LaunchCase {
  const char* name;
  QByteArray stored;
  Appearance appearance;
  qint64 opacity;           // after the launch has brought it into range
  const char* opacityText;  // what the file holds afterwards
  const char* modeText;
};

class PreferencesAtLaunch : public Preferences, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(PreferencesAtLaunch, AreReadLenientlyAndOnlyTwentyFiveIsWrittenBack) {
  const LaunchCase& c = GetParam();
  // The case with nothing stored skips the write, so the launch finds no settings from the test at
  // all.
  if (!c.stored.isEmpty()) store(c.stored);
  launch();
  EXPECT_EQ(ticked(), ticksFor(c.appearance, c.opacity));
  EXPECT_DOUBLE_EQ(glassOpacity(), static_cast<double>(c.opacity) / 100);
  // Compared as text, not as a number, so that a value such as "abc" or "75.5" is seen to survive
  // the launch untouched. A key that is absent reads as empty and matches "".
  EXPECT_EQ(storedText("ShelfOpacityPercent"), c.opacityText);
  EXPECT_EQ(storedText("ShelfNightShift"), c.modeText);
}

// Unusable opacities fall back to 75 and unusable modes to following the desktop, and neither
// fallback is written to the file. The exception is 25, which becomes 50 both in use and in the
// file.
INSTANTIATE_TEST_SUITE_P(
    , PreferencesAtLaunch,
    ::testing::Values(
        LaunchCase{"NothingStored", "", Appearance::followDesktop, 75, "", ""},
        LaunchCase{"TwentyFiveBecomesFifty", "ShelfOpacityPercent=25\n", Appearance::followDesktop,
                   50, "50", ""},
        LaunchCase{"SixtyIsUsedAsSeventyFive", "ShelfOpacityPercent=60\n",
                   Appearance::followDesktop, 75, "60", ""},
        LaunchCase{"Hundred", "ShelfOpacityPercent=100\n", Appearance::followDesktop, 100, "100",
                   ""},
        LaunchCase{"Fifty", "ShelfOpacityPercent=50\n", Appearance::followDesktop, 50, "50", ""},
        LaunchCase{"TextOpacity", "ShelfOpacityPercent=abc\n", Appearance::followDesktop, 75, "abc",
                   ""},
        LaunchCase{"FractionOpacity", "ShelfOpacityPercent=75.5\n", Appearance::followDesktop, 75,
                   "75.5", ""},
        LaunchCase{"AlwaysOn", "ShelfNightShift=1\n", Appearance::dark, 75, "", "1"},
        LaunchCase{"AlwaysOff", "ShelfNightShift=2\n", Appearance::light, 75, "", "2"},
        LaunchCase{"ModeFiveReadsAsFollow", "ShelfNightShift=5\n", Appearance::followDesktop, 75,
                   "", "5"},
        LaunchCase{"ModeTextReadsAsFollow", "ShelfNightShift=dark\n", Appearance::followDesktop, 75,
                   "", "dark"}),
    [](const auto& info) { return std::string(info.param.name); });

// A preferences file as the previous version wrote it (QSettings' INI
// format), after the user chose "Always On" and "100%".
constexpr char kPreviousVersionConf[] =
    "[General]\n"
    "ShelfNightShift=1\n"
    "ShelfOpacityPercent=100\n";

TEST_F(Preferences, AFileOfThePreviousVersionGivesTheSameLookAndChoicesAreStoredAsItStoredThem) {
  // Opening a QFile for writing creates the file but not its directory, so the directory has to be
  // there first.
  QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
  {
    // The inner scope closes the file, which flushes it, before the launch reads it.
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPreviousVersionConf);
  }
  ShelfController& shelf = launch();
  EXPECT_EQ(ticked(), (std::vector<std::string>{"Always On", "100%"}));
  EXPECT_TRUE(usesDarkAppearance(panel().palette()));
  EXPECT_DOUBLE_EQ(glassOpacity(), 1.0);

  // Choices go back under the same keys, with the same values.
  shelf.setAppearance(Appearance::light);
  shelf.setGlassOpacity(50);
  QFile file(settingsPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The whole file is compared, so an extra key, a renamed key or a changed number format fails
  // here. It is read right after the two setters with no event loop turn in between, so a choice
  // has to reach the disk before its setter returns.
  EXPECT_EQ(file.readAll(), QByteArray("[General]\n"
                                       "ShelfNightShift=2\n"
                                       "ShelfOpacityPercent=50\n"));
  shelf.setAppearance(Appearance::followDesktop);
  // Following the desktop is stored as an explicit 0; the key is not removed.
  EXPECT_EQ(storedText("ShelfNightShift"), "0");
}

// The stored integers are those earlier versions wrote.
TEST(AppearanceStoredValue, IsZeroToTwoBothWays) {
  const std::pair<Appearance, qint64> pairs[] = {
      {Appearance::followDesktop, 0}, {Appearance::dark, 1}, {Appearance::light, 2}};
  for (const auto& [appearance, stored] : pairs) {
    EXPECT_EQ(storedValue(appearance), stored);
    EXPECT_EQ(appearanceFromStored(stored), appearance) << stored;
  }
  // The last value does not fit in 32 bits. Its low 32 bits are all zero, so a conversion that
  // narrowed it to an int would read it as 0, which is followDesktop, instead of refusing it.
  for (qint64 outside : {-1LL, 3LL, 5LL, 1LL << 40}) {
    EXPECT_EQ(appearanceFromStored(outside), std::nullopt) << outside;
  }
}

// Each case makes one choice on top of a stored light appearance and 100% opacity. The fields
// after the key tell what the file, the signal count and the menu show, and a refused choice
// leaves all of them at the starting values.
struct ChoiceCase {
  const char* name;
  std::function<void(ShelfController&)> choose;
  const char* key;
  const char* storedAfter;  // what the file holds under `key` afterwards
  bool applied;
  Appearance appearance;  // afterwards, and at the next start
  qint64 opacity;
};

class MenuChoice : public Preferences, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MenuChoice, IsStoredAndAppliedOnlyWhenItIsAChoice) {
  const ChoiceCase& c = GetParam();
  // Neither value is what a launch without settings uses, so a refused choice that fell back to
  // the defaults would show up as a difference.
  store("ShelfNightShift=2\nShelfOpacityPercent=100\n");
  ShelfController& shelf = launch();
  int applied = 0;
  // Connected after the launch, so that only signals caused by the choice are counted.
  QObject::connect(&shelf, &ShelfController::appearanceChanged, [&] { ++applied; });
  c.choose(shelf);
  EXPECT_EQ(storedText(c.key), c.storedAfter);
  EXPECT_EQ(applied, c.applied ? 1 : 0);
  EXPECT_EQ(ticked(), ticksFor(c.appearance, c.opacity));
  // Another program start reads what was chosen.
  dropController();
  // The first controller is gone, so these ticks can only come from what the file holds.
  launch();
  EXPECT_EQ(ticked(), ticksFor(c.appearance, c.opacity));
}

// The value is captured by copy because the returned function is kept in a test case and runs long
// after this call has ended.
const auto appearance = [](Appearance a) {
  return [a](ShelfController& s) { s.setAppearance(a); };
};
const auto opacity = [](int percent) {
  return [percent](ShelfController& s) { s.setGlassOpacity(percent); };
};

// Here 25 is refused and the stored 100 stays, unlike at launch, where a stored 25 is turned into
// 50. The values accepted are 50 and 75; 60 is refused too, not rounded to a neighbour.
INSTANTIATE_TEST_SUITE_P(
    , MenuChoice,
    ::testing::Values(ChoiceCase{"FollowDesktop", appearance(Appearance::followDesktop),
                                 "ShelfNightShift", "0", true, Appearance::followDesktop, 100},
                      ChoiceCase{"Dark", appearance(Appearance::dark), "ShelfNightShift", "1", true,
                                 Appearance::dark, 100},
                      // The one already in use is stored and applied again.
                      ChoiceCase{"Light", appearance(Appearance::light), "ShelfNightShift", "2",
                                 true, Appearance::light, 100},
                      ChoiceCase{"Fifty", opacity(50), "ShelfOpacityPercent", "50", true,
                                 Appearance::light, 50},
                      ChoiceCase{"SeventyFive", opacity(75), "ShelfOpacityPercent", "75", true,
                                 Appearance::light, 75},
                      ChoiceCase{"TwentyFive", opacity(25), "ShelfOpacityPercent", "100", false,
                                 Appearance::light, 100},
                      ChoiceCase{"Sixty", opacity(60), "ShelfOpacityPercent", "100", false,
                                 Appearance::light, 100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::testing
