#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

// A tray that shows the icon but does not say where (StatusNotifierItem):
// a click outside the held-open shelf may be a click on the icon, which the
// tray reports afterwards over D-Bus.
class IconClick : public ShelfTest {
 public:
  // The controller, told whether a tray shows the icon, launched and held open.
  ShelfController& launchHeldOpen(bool trayShown) {
    trayShown_ = trayShown;
    controller_ = std::make_unique<ShelfController>(
        AppServices{alerts_, hotKeys_, windowSystem_, queue_, settingsPath(), storage_, [] {},
                    nullptr, [this] { return reduceMotion_; }, [this] { return trayShown_; }});
    watch(*controller_);
    ShelfController& s = launch();
    s.toggle();
    settle();
    placements_.clear();
    return s;
  }

  // Serves the event loop until a timer set now for `ms` has fired: every
  // shorter timer set before it has fired by then.
  static void serveFor(int ms) {
    bool past = false;
    QTimer::singleShot(ms, [&past] { past = true; });
    ASSERT_TRUE(spinUntil([&] { return past; }));
  }

  void closeTheMenu() { trayMenu().hide(); }

  bool trayShown_ = true;
};

using Action = std::function<void(IconClick&)>;

// The host reports a choice from its menu ("Always On").
void chooseFromTheMenu(IconClick& t) {
  t.menuItem("Always On")->trigger();
}

struct IconCase {
  const char* name;
  Action beforeRelease;  // between the press and the release
  Action inTheWait;      // just after the release
  bool closes;
};

void PrintTo(const IconCase& c, std::ostream* out) {
  *out << c.name;
}

class IconClickCases : public IconClick, public ::testing::WithParamInterface<IconCase> {};

TEST_P(IconClickCases, TheOutsideClickClosesOnlyIfTheIconDoesNotReportIt) {
  const IconCase& c = GetParam();
  launchHeldOpen(true);
  ASSERT_TRUE(heldOpen());
  ASSERT_TRUE(trayIcon()->geometry().isEmpty());

  pressOutside(kOutside);
  if (c.beforeRelease) c.beforeRelease(*this);
  releaseOutside(kOutside);
  // Not at once: the tray may still be about to report the click.
  EXPECT_TRUE(isOpen());
  if (c.inTheWait) {
    serveFor(50);
    EXPECT_TRUE(isOpen());
    c.inTheWait(*this);
  }
  serveFor(1000);
  closeTheMenu();
  EXPECT_EQ(isOpen(), !c.closes);
  EXPECT_EQ(placements_.size(), c.closes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , IconClickCases,
    ::testing::Values(
        IconCase{"NothingFromTheIcon", nullptr, nullptr, true},
        IconCase{"LeftClickOnTheIcon", nullptr,
                 [](IconClick& t) { emit t.trayIcon()->activated(QSystemTrayIcon::Trigger); },
                 false},
        IconCase{"RightClickOnTheIcon", nullptr,
                 [](IconClick& t) { emit t.trayIcon()->activated(QSystemTrayIcon::Context); },
                 false},
        // A host that draws the menu itself only asks for its items.
        IconCase{"TheMenuOpens", nullptr, [](IconClick& t) { emit t.trayMenu().aboutToShow(); },
                 false},
        // A choice from the host's own menu: the click on it is outside, and
        // the choice comes over D-Bus afterwards.
        IconCase{"AChoiceFromTheHostsMenu", nullptr, chooseFromTheMenu, false},
        IconCase{"AChoiceBeforeTheRelease", chooseFromTheMenu, nullptr, false},
        // The report may come before the release reaches us.
        IconCase{"ReportedBeforeTheRelease",
                 [](IconClick& t) { emit t.trayIcon()->activated(QSystemTrayIcon::Trigger); },
                 nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that draws the menu asks for its items when it opens it, and then
// holds the pointer: the click that dismisses it lands outside the shelf,
// is the host's, and closes nothing. The next one is the user's again.
TEST_F(IconClick, TheClickThatDismissesTheHostsMenuClosesNothing) {
  launchHeldOpen(true);
  emit trayMenu().aboutToShow();
  clickOutside();
  serveFor(1000);
  closeTheMenu();
  EXPECT_TRUE(isOpen());
  clickOutside();
  serveFor(1000);
  EXPECT_FALSE(isOpen());
}

TEST_F(IconClick, WaitsAMomentBeforeClosingWhenTheIconIsNowhereKnown) {
  launchHeldOpen(true);
  clickOutside();
  QElapsedTimer clock;
  clock.start();
  drainMainQueue();
  EXPECT_TRUE(isOpen());
  ASSERT_TRUE(spinUntil([&] { return !isOpen(); }, std::chrono::seconds(5)));
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_EQ(placements_, (std::vector<Placement>{{true, false}}));
}

// Without a tray, or with the icon hidden, nothing outside the panel can be
// the icon: the click closes at once.
TEST_F(IconClick, ClosesAtOnceWhenNoTrayShowsTheIcon) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "icon hidden" : "no tray");
    dropController();
    launchHeldOpen(/*trayShown=*/hidden);
    if (hidden) trayIcon()->hide();
    clickOutside();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(placements_.size(), 1u);
  }
}

// A host that asks the item for its menu reports a left click (Activate) or
// a right one (ContextMenu) and leaves the showing to the item.
TEST_F(IconClick, EitherClickOnTheIconOpensTheMenu) {
  launchHeldOpen(true);
  QMenu* menu = trayIcon()->contextMenu();
  ASSERT_EQ(menu, &trayMenu());
  for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
    SCOPED_TRACE(reason);
    ASSERT_FALSE(menu->isVisible());
    emit trayIcon()->activated(reason);
    EXPECT_TRUE(menu->isVisible());
    closeTheMenu();
  }
  emit trayIcon()->activated(QSystemTrayIcon::MiddleClick);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(isOpen());
}

// What happens in the wait can take the close's place; the close then
// does not come on top of it.
TEST_F(IconClick, ALaterToggleOrDragTakesThePendingClosesPlace) {
  {
    SCOPED_TRACE("toggled from the menu, then opened again by the tab");
    launchHeldOpen(true);
    clickOutside();
    menuItem("Toggle Shelf")->trigger();
    settle();
    view().tab()->click();
    settle();
    serveFor(1000);
    EXPECT_TRUE(heldOpen());
  }
  {
    SCOPED_TRACE("a file drag came over the shelf");
    dropController();
    launchHeldOpen(true);
    clickOutside();
    shelfView().updateFileDrag(FileDrag{{"/tmp/over.txt"}});
    serveFor(1000);
    EXPECT_TRUE(isOpen());
    EXPECT_FALSE(registered(HotKeyCode::Escape)) << "open for the drag";
  }
}

}  // namespace
}  // namespace tessel::testing
