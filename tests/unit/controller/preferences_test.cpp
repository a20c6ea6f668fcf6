/*
 * Checks how the night-shift mode and the opacity are read from the settings file at launch and
 * how menu choices change them. A test writes the file with store() before it first calls
 * controller(), so that the controller finds the values when it starts. Results are compared
 * twice: with what the controller reports, and with the text that storedText() reads through a
 * QSettings of its own. The two can differ on purpose, since an unusable value is replaced in use
 * but may stay as it is in the file.
 */
#include <QFile>
#include <QSettings>

#include "controller/shelf_controller.h"
#include "tests/unit/controller/controller_fixture.h"

namespace tessel::testing {
namespace {

class Preferences : public ControllerTest {
 public:
  void store(const QByteArray& lines) {
    // Opening a file for writing does not create its directory, so that has to exist first.
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QSettings reads the keys of the [General] section without a group prefix, which is why
    // storedText() can ask for the bare key. Opening with WriteOnly has emptied the file, so each
    // call replaces all earlier settings.
    file.write("[General]\n" + lines);
  }
  // The text the file holds under `key`; empty when there is none.
  QString storedText(const QString& key) const {
    // The value is taken as text, so that abc or 75.5 comes back as written and not as a converted
    // number.
    return QSettings(settingsPath(), QSettings::IniFormat).value(key).toString();
  }
};

struct LaunchCase {
  const char* name;
  QByteArray stored;
  ShelfNightShift nightShift;
  qint64 opacity;           // after the launch has brought it into range
  const char* opacityText;  // what the file holds afterwards
  const char* modeText;
};

class PreferencesAtLaunch : public Preferences, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(PreferencesAtLaunch, AreReadLenientlyAndOnlyTwentyFiveIsWrittenBack) {
  const LaunchCase& c = GetParam();
  // With nothing to store no file is written, so that case covers a launch without one.
  if (!c.stored.isEmpty()) store(c.stored);
  ShelfController& shelf = controller();
  // Only a stored 25 is rewritten: it becomes 50 both in use and in the file. A stored 60 is used
  // as 75, while the file keeps 60.
  shelf.bringOpacityIntoRange();
  EXPECT_EQ(shelf.nightShift(), c.nightShift);
  EXPECT_EQ(shelf.opacityPercent(), c.opacity);
  EXPECT_EQ(storedText("ShelfOpacityPercent"), c.opacityText);
  // An unknown mode is not corrected in the file: 5 reads as followDesktop and is still 5
  // afterwards.
  EXPECT_EQ(storedText("ShelfNightShift"), c.modeText);
}

INSTANTIATE_TEST_SUITE_P(
    , PreferencesAtLaunch,
    ::testing::Values(
        LaunchCase{"NothingStored", "", ShelfNightShift::followDesktop, 75, "", ""},
        LaunchCase{"TwentyFiveBecomesFifty", "ShelfOpacityPercent=25\n",
                   ShelfNightShift::followDesktop, 50, "50", ""},
        LaunchCase{"SixtyIsUsedAsSeventyFive", "ShelfOpacityPercent=60\n",
                   ShelfNightShift::followDesktop, 75, "60", ""},
        LaunchCase{"Hundred", "ShelfOpacityPercent=100\n", ShelfNightShift::followDesktop, 100,
                   "100", ""},
        LaunchCase{"Fifty", "ShelfOpacityPercent=50\n", ShelfNightShift::followDesktop, 50, "50",
                   ""},
        LaunchCase{"TextOpacity", "ShelfOpacityPercent=abc\n", ShelfNightShift::followDesktop, 75,
                   "abc", ""},
        LaunchCase{"FractionOpacity", "ShelfOpacityPercent=75.5\n", ShelfNightShift::followDesktop,
                   75, "75.5", ""},
        LaunchCase{"AlwaysOn", "ShelfNightShift=1\n", ShelfNightShift::alwaysOn, 75, "", "1"},
        LaunchCase{"AlwaysOff", "ShelfNightShift=2\n", ShelfNightShift::alwaysOff, 75, "", "2"},
        LaunchCase{"ModeFiveReadsAsFollow", "ShelfNightShift=5\n", ShelfNightShift::followDesktop,
                   75, "", "5"},
        LaunchCase{"ModeTextReadsAsFollow", "ShelfNightShift=dark\n",
                   ShelfNightShift::followDesktop, 75, "", "dark"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShelfNightShiftRawValue, OnlyZeroToTwoAreModes) {
  EXPECT_EQ(shelfNightShiftFromRawValue(0), ShelfNightShift::followDesktop);
  EXPECT_EQ(shelfNightShiftFromRawValue(1), ShelfNightShift::alwaysOn);
  EXPECT_EQ(shelfNightShiftFromRawValue(2), ShelfNightShift::alwaysOff);
  // The last value guards against narrowing: the low 32 bits of 1 << 40 are all zero, so cut to an
  // int it would pass for followDesktop.
  for (qint64 outside : {-1LL, 3LL, 5LL, 1LL << 40}) {
    EXPECT_EQ(shelfNightShiftFromRawValue(outside), std::nullopt) << outside;
  }
}

struct ChoiceCase {
  const char* name;
  bool nightShiftMenu;  // else the opacity menu
  // The tag is the value itself: the mode's raw number in one menu, the percentage in the other.
  int tag;
  bool taken;
};

class MenuChoice : public Preferences, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MenuChoice, IsStoredAndAppliedOnlyWhenItIsAChoice) {
  const ChoiceCase& c = GetParam();
  // No case picks mode 2 or 100 percent, so an accepted choice shows as a change and a refused one
  // as these values kept.
  store("ShelfNightShift=2\nShelfOpacityPercent=100\n");
  ShelfController& shelf = controller();
  int applied = 0;
  // Connected once the controller exists, so that only signals sent from here on are counted.
  QObject::connect(&shelf, &ShelfController::appearanceChanged, [&] { ++applied; });
  if (c.nightShiftMenu) {
    shelf.changeNightShift(c.tag);
  } else {
    shelf.changeOpacity(c.tag);
  }
  const QString key = c.nightShiftMenu ? "ShelfNightShift" : "ShelfOpacityPercent";
  const QString before = c.nightShiftMenu ? "2" : "100";
  // A refused tag must leave the old text, send no signal and keep the value in use: opacity 60
  // leaves 100 in the file, and applied stays 0.
  EXPECT_EQ(storedText(key), c.taken ? QString::number(c.tag) : before);
  EXPECT_EQ(applied, c.taken ? 1 : 0);
  if (c.nightShiftMenu) {
    EXPECT_EQ(static_cast<int>(shelf.nightShift()), c.taken ? c.tag : 2);
  } else {
    EXPECT_EQ(shelf.opacityPercent(), c.taken ? c.tag : 100);
  }
  // Another program start reads what was chosen.
  dropController();
  // The reference shelf ended with dropController(), so the new controller is fetched by a fresh
  // call. Both preferences are checked whichever menu was used, to show that storing one leaves
  // the other alone: after choosing 50 percent the mode is still 2.
  EXPECT_EQ(static_cast<int>(controller().nightShift()), c.nightShiftMenu && c.taken ? c.tag : 2);
  EXPECT_EQ(controller().opacityPercent(), !c.nightShiftMenu && c.taken ? c.tag : 100);
}

INSTANTIATE_TEST_SUITE_P(, MenuChoice,
                         ::testing::Values(ChoiceCase{"FollowDesktop", true, 0, true},
                                           ChoiceCase{"AlwaysOn", true, 1, true},
                                           ChoiceCase{"ModeThree", true, 3, false},
                                           ChoiceCase{"ModeMinusOne", true, -1, false},
                                           ChoiceCase{"Fifty", false, 50, true},
                                           ChoiceCase{"SeventyFive", false, 75, true},
                                           ChoiceCase{"TwentyFive", false, 25, false},
                                           ChoiceCase{"Sixty", false, 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::testing
