#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWindow>
#include <functional>

#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"

namespace tessel::testing {
namespace {

const QPointF kInsideOpen(700, 400);  // in the open panel only

MouseEvent event(MouseEventType type, const QPointF& at) {
  const bool left = type == MouseEventType::leftDown || type == MouseEventType::leftUp ||
                    type == MouseEventType::leftDragged;
  return MouseEvent{type, left ? 0 : 1, at};
}

struct Step {
  MouseEventType type;
  QPointF at;
};

enum class Start { heldOpen, closed, dragOpen, draggingOut };

struct ClickCase {
  const char* name;
  Start start;
  std::vector<Step> steps;
  bool closes;
  bool pressLeft;  // an outside press is still recorded at the end
};

class OutsideClick : public ShelfTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(OutsideClick, ClosesTheHeldOpenShelfOnlyWhenItIsAClick) {
  const ClickCase& c = GetParam();
  startWith({"a"});
  ShelfController& s = launch();
  if (c.start != Start::closed && c.start != Start::dragOpen) s.toggle();
  if (c.start == Start::dragOpen) shelfView().updateFileDrag(FileDrag{{"/tmp/over.txt"}});
  settle();
  if (c.start == Start::draggingOut) emit view().tiles()[0]->dragChanged(true);
  const bool openBefore = isOpen();
  placements_.clear();

  for (const Step& step : c.steps) windowSystem_.sendGlobalMouse(event(step.type, step.at));
  EXPECT_EQ(isOpen(), openBefore && !c.closes);
  EXPECT_EQ(placements_.size(), c.closes ? 1u : 0u);
  // Whether a left press outside is still waiting for its release.
  EXPECT_EQ(releaseOutsideCloses(kOutside), c.pressLeft);
}

using T = MouseEventType;
const QPointF kMoved4 = kOutside + QPointF(4, 0);
const QPointF kMovedDiagonally = kOutside + QPointF(2.8, 2.8);  // 3.96 away
const QPointF kMoved5 = kOutside + QPointF(3, 4);

INSTANTIATE_TEST_SUITE_P(
    , OutsideClick,
    ::testing::Values(
        ClickCase{"LeftClick",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::leftUp, kOutside}},
                  true,
                  false},
        ClickCase{"RightClick",
                  Start::heldOpen,
                  {{T::rightDown, kOutside}, {T::rightUp, kOutside}},
                  true,
                  false},
        ClickCase{"MovedFourPoints",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::leftUp, kMoved4}},
                  true,
                  false},
        ClickCase{"MovedUnderFourDiagonally",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::leftUp, kMovedDiagonally}},
                  true,
                  false},
        ClickCase{"MovedFivePoints",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::leftUp, kMoved5}},
                  false,
                  false},
        ClickCase{"ReleasedInside",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::leftUp, kInsideOpen}},
                  false,
                  false},
        // Within the slop, but the release lands on the panel.
        ClickCase{"ReleasedJustInsideTheEdge",
                  Start::heldOpen,
                  {{T::leftDown, QPointF(626, 400)}, {T::leftUp, QPointF(629, 400)}},
                  false,
                  false},
        ClickCase{"PressedInside",
                  Start::heldOpen,
                  {{T::leftDown, kInsideOpen}, {T::leftUp, kOutside}},
                  false,
                  false},
        ClickCase{"DraggedInBetween",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::leftDragged, kOutside}, {T::leftUp, kOutside}},
                  false,
                  false},
        // A release of the other button leaves the press waiting for its own.
        ClickCase{"OtherButtonReleased",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::rightUp, kOutside}},
                  false,
                  true},
        ClickCase{"OtherButtonThenOwn",
                  Start::heldOpen,
                  {{T::leftDown, kOutside}, {T::rightUp, kOutside}, {T::leftUp, kOutside}},
                  true,
                  false},
        ClickCase{"PressOnly", Start::heldOpen, {{T::leftDown, kOutside}}, false, true},
        ClickCase{"ReleaseOnly", Start::heldOpen, {{T::leftUp, kOutside}}, false, false},
        // A second press outside replaces the first; the release is measured from it.
        ClickCase{"SecondPressFarAway",
                  Start::heldOpen,
                  {{T::leftDown, kOutside + QPointF(50, 0)},
                   {T::leftDown, kOutside},
                   {T::leftUp, kOutside}},
                  true,
                  false},
        // Never a click while the shelf is not simply held open.
        ClickCase{"Closed",
                  Start::closed,
                  {{T::leftDown, kOutside}, {T::leftUp, kOutside}},
                  false,
                  false},
        ClickCase{"DragOpen",
                  Start::dragOpen,
                  {{T::leftDown, kOutside}, {T::leftUp, kOutside}},
                  false,
                  false},
        ClickCase{"DraggingOut",
                  Start::draggingOut,
                  {{T::leftDown, kOutside}, {T::leftUp, kOutside}},
                  false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file drag over the held-open shelf forgets the press outside before
// it, and a press during the drag is not recorded: once a drop has ended
// the drag, a release outside closes nothing.
TEST_F(OutsideClick, APressWhileTheShelfIsNotSimplyHeldOpenIsForgotten) {
  ShelfController& s = launch();
  s.toggle();
  settle();
  pressOutside(kOutside);
  shelfView().updateFileDrag(FileDrag{{"/tmp/over.txt"}});  // now held open during a drag
  pressOutside(kOutside);
  ASSERT_TRUE(shelfView().dropFiles(FileDrag{{makeFile("dropped.txt")}}));
  ASSERT_TRUE(heldOpen());
  placements_.clear();
  releaseOutside(kOutside);
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(placements_.empty());
}

struct PointCase {
  const char* name;
  QPointF at;
  bool outside;
};

class OutsideOfTheOpenShelf : public ShelfTest, public ::testing::WithParamInterface<PointCase> {};

// The offscreen platform has no tray: the icon says nowhere, and nothing
// outside the panel is spared. A click closes the held-open shelf exactly
// where it lies outside the open panel's frame.
TEST_P(OutsideOfTheOpenShelf, IsEverythingButThePanelWhenTheTrayHidesTheIcon) {
  const PointCase& c = GetParam();
  ShelfController& s = launch();
  ASSERT_NE(trayIcon(), nullptr);
  ASSERT_TRUE(trayIcon()->geometry().isEmpty());
  s.toggle();
  settle();
  ASSERT_EQ(frame(), kOpenFrame);
  clickOutside(c.at);
  EXPECT_EQ(!isOpen(), c.outside);
}

INSTANTIATE_TEST_SUITE_P(, OutsideOfTheOpenShelf,
                         ::testing::Values(PointCase{"FarAway", kOutside, true},
                                           PointCase{"TheScreensCorner", QPointF(0, 0), true},
                                           PointCase{"InsideThePanel", kInsideOpen, false},
                                           PointCase{"OnItsLeftEdge", QPointF(628, 400), false},
                                           PointCase{"LeftOfIt", QPointF(627, 400), true},
                                           PointCase{"OnItsTopEdge", QPointF(700, 295), false},
                                           PointCase{"AboveIt", QPointF(700, 294), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the program's own windows hear, through the local monitor: the
// application-wide filter sees the event on its way to the window.
void sendLocal(QWindow& window, QEvent::Type type, const QPointF& at, std::uint32_t time) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent e(type, window.mapFromGlobal(at), at, Qt::LeftButton, held, Qt::NoModifier);
  e.setTimestamp(time);
  QCoreApplication::sendEvent(&window, &e);
}

MouseEvent globalEvent(MouseEventType type, std::uint32_t time) {
  return MouseEvent{type, 0, kOutside, nullptr, time};
}

// Choosing from one of our menus, or dismissing it with a click elsewhere
// (the menu holds the pointer, so the press comes to it wherever it
// lands): the clicks are the menu's, never clicks outside the shelf.
TEST_F(OutsideClick, ClicksThatGoToOurMenusAreNeverOutside) {
  ShelfController& s = launch();
  s.toggle();
  settle();
  placements_.clear();
  QWindow menu;
  menu.setFlags(Qt::Popup);
  menu.setGeometry(50, 50, 120, 200);
  menu.create();

  // On an item of the menu.
  sendLocal(menu, QEvent::MouseButtonPress, QPointF(60, 60), 1000);
  sendLocal(menu, QEvent::MouseButtonRelease, QPointF(60, 60), 1010);
  EXPECT_TRUE(isOpen()) << "a choice in the menu closed the shelf";

  // Elsewhere, heard by the menu first and then, the same press, by the
  // global monitor; the release comes only to the global one.
  sendLocal(menu, QEvent::MouseButtonPress, kOutside, 2000);
  windowSystem_.sendGlobalMouse(globalEvent(MouseEventType::leftDown, 2000));
  windowSystem_.sendGlobalMouse(globalEvent(MouseEventType::leftUp, 2010));
  EXPECT_TRUE(isOpen()) << "dismissing the menu closed the shelf";

  // Heard by the global monitor while the menu is still open.
  QMenu open;
  open.addAction(QStringLiteral("item"));
  open.popup(QPoint(50, 50));
  ASSERT_TRUE(spinUntil([&] { return open.isVisible(); }));
  windowSystem_.sendGlobalMouse(globalEvent(MouseEventType::leftDown, 3000));
  open.hide();
  windowSystem_.sendGlobalMouse(globalEvent(MouseEventType::leftUp, 3010));
  EXPECT_TRUE(isOpen()) << "the press that dismissed the open menu closed the shelf";
  EXPECT_TRUE(placements_.empty());

  // A click of its own, with no menu about, still closes the shelf.
  windowSystem_.sendGlobalMouse(globalEvent(MouseEventType::leftDown, 4000));
  windowSystem_.sendGlobalMouse(globalEvent(MouseEventType::leftUp, 4010));
  EXPECT_FALSE(isOpen());
}

}  // namespace
}  // namespace tessel::testing
