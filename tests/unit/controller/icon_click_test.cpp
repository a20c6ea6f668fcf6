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
    ShelfController& s = launch();
    s.toggle();
    settle();
    placements_.clear();
    return s;
  }

  static void press(ShelfController& s) {
    s.handleMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside}, kOutside);
  }
  static void release(ShelfController& s) {
    s.handleMouse(MouseEvent{MouseEventType::leftUp, 0, kOutside}, kOutside);
  }

  // Serves the event loop until a timer set now for `ms` has fired: every
  // shorter timer set before it has fired by then.
  static void serveFor(int ms) {
    bool past = false;
    QTimer::singleShot(ms, [&past] { past = true; });
    ASSERT_TRUE(spinUntil([&] { return past; }));
  }

  void closeTheMenu(ShelfController& s) {
    if (s.trayMenu()) s.trayMenu()->hide();
  }

  bool trayShown_ = true;
};

using Action = std::function<void(ShelfController&)>;

// The host reports a choice from its menu ("Always On").
void chooseFromTheMenu(ShelfController& s) {
  for (QAction* action : s.trayMenu()->actions()) {
    if (action->text() == QStringLiteral("Always On")) action->trigger();
  }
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
  ShelfController& s = launchHeldOpen(true);
  ASSERT_TRUE(s.pinned());
  ASSERT_TRUE(s.trayIcon()->geometry().isEmpty());

  press(s);
  if (c.beforeRelease) c.beforeRelease(s);
  release(s);
  // Not at once: the tray may still be about to report the click.
  EXPECT_TRUE(s.pinned());
  if (c.inTheWait) {
    serveFor(50);
    EXPECT_TRUE(s.pinned());
    c.inTheWait(s);
  }
  serveFor(1000);
  closeTheMenu(s);
  EXPECT_EQ(s.pinned(), !c.closes);
  EXPECT_EQ(placements_.size(), c.closes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , IconClickCases,
    ::testing::Values(
        IconCase{"NothingFromTheIcon", nullptr, nullptr, true},
        IconCase{"LeftClickOnTheIcon", nullptr,
                 [](ShelfController& s) { emit s.trayIcon()->activated(QSystemTrayIcon::Trigger); },
                 false},
        IconCase{"RightClickOnTheIcon", nullptr,
                 [](ShelfController& s) { emit s.trayIcon()->activated(QSystemTrayIcon::Context); },
                 false},
        // A host that draws the menu itself only asks for its items.
        IconCase{"TheMenuOpens", nullptr,
                 [](ShelfController& s) { emit s.trayMenu()->aboutToShow(); }, false},
        // A choice from the host's own menu: the click on it is outside, and
        // the choice comes over D-Bus afterwards.
        IconCase{"AChoiceFromTheHostsMenu", nullptr, chooseFromTheMenu, false},
        IconCase{"AChoiceBeforeTheRelease", chooseFromTheMenu, nullptr, false},
        // The report may come before the release reaches us.
        IconCase{"ReportedBeforeTheRelease",
                 [](ShelfController& s) { emit s.trayIcon()->activated(QSystemTrayIcon::Trigger); },
                 nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that draws the menu asks for its items when it opens it, and then
// holds the pointer: the click that dismisses it lands outside the shelf,
// is the host's, and closes nothing. The next one is the user's again.
TEST_F(IconClick, TheClickThatDismissesTheHostsMenuClosesNothing) {
  ShelfController& s = launchHeldOpen(true);
  emit s.trayMenu()->aboutToShow();
  windowSystem_.sendGlobalMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside});
  windowSystem_.sendGlobalMouse(MouseEvent{MouseEventType::leftUp, 0, kOutside});
  serveFor(1000);
  closeTheMenu(s);
  EXPECT_TRUE(s.pinned());
  windowSystem_.sendGlobalMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside});
  windowSystem_.sendGlobalMouse(MouseEvent{MouseEventType::leftUp, 0, kOutside});
  serveFor(1000);
  EXPECT_FALSE(s.pinned());
}

TEST_F(IconClick, WaitsAMomentBeforeClosingWhenTheIconIsNowhereKnown) {
  ShelfController& s = launchHeldOpen(true);
  press(s);
  release(s);
  QElapsedTimer clock;
  clock.start();
  drainMainQueue();
  EXPECT_TRUE(s.pinned());
  ASSERT_TRUE(spinUntil([&] { return !s.pinned(); }, std::chrono::seconds(5)));
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_EQ(placements_, (std::vector<Placement>{{true, false}}));
}

// Without a tray, or with the icon hidden, nothing outside the panel can be
// the icon: the click closes at once.
TEST_F(IconClick, ClosesAtOnceWhenNoTrayShowsTheIcon) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "icon hidden" : "no tray");
    dropController();
    placements_.clear();
    hooked_ = false;
    ShelfController& s = launchHeldOpen(/*trayShown=*/hidden);
    if (hidden) s.trayIcon()->hide();
    press(s);
    release(s);
    EXPECT_FALSE(s.pinned());
    EXPECT_EQ(placements_.size(), 1u);
  }
}

// A host that asks the item for its menu reports a left click (Activate) or
// a right one (ContextMenu) and leaves the showing to the item.
TEST_F(IconClick, EitherClickOnTheIconOpensTheMenu) {
  ShelfController& s = launchHeldOpen(true);
  for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
    SCOPED_TRACE(reason);
    ASSERT_FALSE(s.trayMenu()->isVisible());
    emit s.trayIcon()->activated(reason);
    EXPECT_TRUE(s.trayMenu()->isVisible());
    closeTheMenu(s);
  }
  emit s.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
  EXPECT_FALSE(s.trayMenu()->isVisible());
  EXPECT_TRUE(s.pinned());
}

// What happens in the wait can take the close's place; the close then
// does not come on top of it.
TEST_F(IconClick, ALaterToggleOrDragTakesThePendingClosesPlace) {
  {
    SCOPED_TRACE("toggled from the menu, then opened again by the tab");
    ShelfController& s = launchHeldOpen(true);
    press(s);
    release(s);
    s.toggleFromMenu();
    settle();
    s.toggle();
    settle();
    serveFor(1000);
    EXPECT_TRUE(s.pinned());
  }
  {
    SCOPED_TRACE("a file drag came over the shelf");
    dropController();
    hooked_ = false;
    ShelfController& s = launchHeldOpen(true);
    press(s);
    release(s);
    emit shelf().shelf().fileDragChanged(true);
    serveFor(1000);
    EXPECT_TRUE(s.pinned());
    EXPECT_TRUE(s.dragOpen());
  }
}

}  // namespace
}  // namespace tessel::testing
