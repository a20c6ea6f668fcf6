#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

#include "panel_view/shelf_layout.h"
#include "panel_view/shelf_panel.h"
#include "platform/file_promise.h"
#include "platform/headless/headless_window_system.h"
#include "tests/ui/panel_view/pixels.h"
#include "tests/ui/panel_view/shelf_view_peer.h"
#include "tiles/tile_host.h"
#include "transfer/shelf_export.h"

// gtest finds PrintTo by argument-dependent lookup, so these overloads sit in the global namespace
// beside QRect and QPoint. Inside tessel they would not be found, and a failed comparison would
// not print readable coordinates.
void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace tessel {
namespace {

class ShelfViewTest : public testing::Test {
 protected:
  // At reveal 0 the card is hidden, and everything inside it with it, so each test starts fully
  // open; otherwise the isVisible() checks on tiles and arrows would fail.
  ShelfViewTest() : peer(panel.view()) { view().updateReveal(1); }

  ShelfView& view() { return panel.view(); }

  // An update, and a record of each tile that came out of it made or showing
  // another entry than after the last one.
  void update(const std::vector<ShelfEntry>& entries, QSizeF available, int pending = 0) {
    view().update(entries, pending, available);
    for (EntryView* tile : peer.tiles()) {
      auto& [alive, container] = showing[tile];
      if (alive && container == tile->entry().containerBytes()) continue;
      alive = tile;
      container = tile->entry().containerBytes();
      bound.push_back(tile);
    }
  }

  // The panel at the view's ideal size, shown, as the controller leaves it.
  void showAtIdealSize() {
    // The ideal size follows from the latest update(), so that has to come first.
    panel.resize(QSizeF(view().idealWidth(), view().idealHeight()).toSize());
    panel.show();
    // Lets the show and resize events arrive before geometry or visibility is read.
    QApplication::processEvents();
  }

  // Positions are relative to the list, not the viewport, so scrolling does not change them. They
  // come in entry order, as peer.tiles() does.
  std::vector<QPoint> tileOrigins() const {
    std::vector<QPoint> origins;
    for (const EntryView* tile : peer.tiles()) origins.push_back(tile->pos());
    return origins;
  }

  ShelfItems items;
  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer;
  std::vector<EntryView*> bound;
  std::map<EntryView*, std::pair<QPointer<EntryView>, std::string>> showing;
};

TEST_F(ShelfViewTest, OneColumnShelfPutsEveryWidgetAtItsFrame) {
  update({}, {1440, 800});
  showAtIdealSize();
  ASSERT_EQ(panel.size(), QSize(172, 210));
  ASSERT_EQ(view().geometry(), QRect(0, 0, 172, 210));

  // Each in its parent: the card and the tab in the view, the rest in the card.
  struct Placed {
    const char* name;
    QWidget* widget;
    QRect frame;
  };
  const Placed widgets[] = {
      {"card", peer.card(), {5, 6, 154, 198}},
      {"background", peer.background(), {0, 0, 154, 198}},
      {"glass", peer.glass(), {0, 0, 154, 198}},
      {"tint", peer.tint(), {0, 0, 154, 198}},
      {"emblem", peer.emblem(), {14, 19, 34, 34}},
      {"title", peer.title(), {48, 16, 58, 22}},
      {"close", peer.close(), {119, 14, 24, 24}},
      {"count", peer.count(), {48, 38, 58, 17}},
      {"divider", peer.divider(), {16, 73, 122, 1}},
      {"scroll", peer.scroll(), {3, 86, 148, 104}},
      {"scrollUp", peer.scrollUp(), {56, 71, 42, 18}},
      {"scrollDown", peer.scrollDown(), {56, 172, 42, 18}},
      {"tab", peer.tab(), {152, 55, 20, 100}},
  };
  for (const Placed& placed : widgets) {
    EXPECT_EQ(placed.widget->geometry(), placed.frame) << placed.name;
  }
}

TEST_F(ShelfViewTest, EmptyShelfShowsItsLabelInOneRow) {
  update({}, {1440, 800});
  showAtIdealSize();
  EXPECT_EQ(peer.count()->text(), "0 items");
  // With no entries the list still keeps the height of one row, which gives the label its place.
  EXPECT_EQ(peer.list()->size(), QSize(148, 104));
  ASSERT_NE(peer.emptyLabel(), nullptr);
  EXPECT_EQ(peer.emptyLabel()->parentWidget(), peer.list());
  EXPECT_EQ(peer.emptyLabel()->text(), "Drop files here");
  EXPECT_EQ(peer.emptyLabel()->geometry(), QRect(0, 40, 148, 22));
  EXPECT_EQ(peer.emptyLabel()->font().pixelSize(), 15);
  EXPECT_EQ(view().idealWidth(), 172);
  EXPECT_EQ(view().idealHeight(), 210);
  EXPECT_TRUE(peer.scrollUp()->isHidden());
  EXPECT_TRUE(peer.scrollDown()->isHidden());

  // Items take the label's place; emptied again, the shelf shows it again.
  update(items.make(1), {1440, 800});
  EXPECT_EQ(peer.emptyLabel(), nullptr);
  // Direct children only, because a tile has a name label of its own deeper down that would
  // otherwise be found.
  EXPECT_TRUE(peer.list()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
  update({}, {1440, 800});
  ASSERT_NE(peer.emptyLabel(), nullptr);
  // Qt does not show a child added to a parent that is already visible until it is asked to, so
  // the label made by this update must be shown explicitly.
  EXPECT_TRUE(peer.emptyLabel()->isVisible());
}

TEST_F(ShelfViewTest, TwoColumnsFromAnAvailableWidthOf326) {
  struct Case {
    qreal width;
    qreal idealWidth;
    std::vector<QPoint> origins;
  };
  const Case cases[] = {{326, 326, {{154, 0}, {0, 0}}}, {325.5, 172, {{0, 0}, {0, 104}}}};
  const std::vector<ShelfEntry> entries = items.make(2);
  for (const Case& c : cases) {
    update(entries, {c.width, 800});
    EXPECT_EQ(view().idealWidth(), c.idealWidth) << c.width;
    EXPECT_EQ(tileOrigins(), c.origins) << c.width;
    EXPECT_EQ(peer.list()->width(), c.idealWidth - 24) << c.width;
  }
  EXPECT_EQ(bound.size(), 2u);  // the second update kept both tiles
}

TEST_F(ShelfViewTest, FiveEntriesFillThreeRowsRightColumnFirst) {
  const std::vector<ShelfEntry> entries = items.make(5);
  update(entries, {1440, 800});
  showAtIdealSize();
  EXPECT_EQ(view().idealHeight(), 418);
  EXPECT_EQ(view().idealWidth(), 326);
  EXPECT_FALSE(peer.needsVerticalScroll());
  EXPECT_EQ(peer.list()->size(), QSize(302, 312));
  EXPECT_EQ(tileOrigins(),
            (std::vector<QPoint>{{154, 0}, {0, 0}, {154, 104}, {0, 104}, {154, 208}}));
  ASSERT_EQ(bound.size(), 5u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(bound[i], peer.tiles()[i]);
    EXPECT_EQ(peer.tiles()[i]->entry(), entries[i]);
    EXPECT_EQ(peer.tiles()[i]->parentWidget(), peer.list());
    EXPECT_EQ(peer.tiles()[i]->size(), QSize(148, 104));
    EXPECT_TRUE(peer.tiles()[i]->isVisible());
  }
  EXPECT_EQ(peer.emptyLabel(), nullptr);
  EXPECT_EQ(peer.count()->text(), "5 items");
}

TEST_F(ShelfViewTest, TwentyEntriesScrollInsideTheAvailableHeight) {
  update(items.make(20), {1440, 560});
  EXPECT_TRUE(peer.needsVerticalScroll());
  // Ten rows need 1040 + 106, well over 560, so the height is capped at what is available.
  EXPECT_EQ(view().idealHeight(), 560);
  showAtIdealSize();
  // A scrolling shelf gives its list 18 less than 560 - 106 = 454, the same amount as the height
  // of an arrow.
  EXPECT_EQ(peer.scroll()->height(), 436);
  EXPECT_EQ(peer.scroll()->viewport()->height(), 436);
  EXPECT_EQ(peer.list()->height(), 1040);
  EXPECT_EQ(peer.bar()->maximum(), 1040 - 436);
  // No scroll bar takes any of the list's width.
  EXPECT_EQ(peer.scroll()->viewport()->width(), 302);
}

TEST_F(ShelfViewTest, ExactlyFittingListNeitherScrollsNorShowsArrows) {
  // The boundary case: 3 * 104 + 106 is exactly 418, and an exact fit must count as fitting.
  update(items.make(5), {1440, 418});
  EXPECT_FALSE(peer.needsVerticalScroll());
  EXPECT_EQ(view().idealHeight(), 418);
  showAtIdealSize();
  EXPECT_EQ(peer.scroll()->height(), 312);
  EXPECT_EQ(peer.bar()->maximum(), 0);
  EXPECT_TRUE(peer.scrollUp()->isHidden());
  EXPECT_TRUE(peer.scrollDown()->isHidden());
}

TEST_F(ShelfViewTest, CountReadsCopyingWhileCopiesAreUnderWayAndTilesStillShow) {
  // A pending count above zero replaces only the text; the three entries are laid out as usual.
  update(items.make(3), {1440, 800}, 2);
  EXPECT_EQ(peer.count()->text(), "Copying…");
  EXPECT_EQ(tileOrigins(), (std::vector<QPoint>{{154, 0}, {0, 0}, {154, 104}}));
  update(items.make(12), {1440, 1000});
  EXPECT_EQ(peer.count()->text(), "12 items");
  update(items.make(1), {1440, 1000});
  EXPECT_EQ(peer.count()->text(), "1 item");
}

// Whether the count label shows its whole text: it is as wide as the text in
// its font, and it lies inside the card, clear of the emblem and the close
// button.
testing::AssertionResult showsWhole(const ShelfViewTestPeer& peer) {
  const QLabel* count = peer.count();
  const qreal text = QFontMetricsF(count->font()).horizontalAdvance(count->text());
  const QRect frame = count->geometry();
  if (text > count->contentsRect().width())
    return testing::AssertionFailure() << count->text().toStdString() << " needs " << text
                                       << " pixels, its label is " << frame.width();
  if (!peer.card()->rect().contains(frame) || frame.intersects(peer.emblem()->geometry()) ||
      frame.intersects(peer.close()->geometry()))
    return testing::AssertionFailure() << "the label runs out of its place";
  return testing::AssertionSuccess();
}

// One column (a narrow screen) leaves the least room beside the emblem.
TEST_F(ShelfViewTest, TheCountShowsWholeFromAThousandItemsOn) {
  const std::vector<ShelfEntry> thousand = items.make(1000);
  for (const qreal availableWidth : {1440.0, 200.0}) {
    SCOPED_TRACE(availableWidth);
    update(thousand, {availableWidth, 800});
    showAtIdealSize();
    const ShelfFrames f =
        shelfFrames(QSizeF(view().size()), peer.needsVerticalScroll(), peer.list()->width());
    const QRect slot = f.count.toRect();
    EXPECT_EQ(peer.count()->text(), "1000 items");
    EXPECT_TRUE(showsWhole(peer));
    EXPECT_EQ(peer.count()->font().pixelSize(), 12);  // there is room for it as it is

    for (const std::size_t n : {10'000, 100'000, 1'000'000}) {
      peer.showCount(countText(n, 0));
      SCOPED_TRACE(n);
      EXPECT_TRUE(showsWhole(peer));
      EXPECT_GE(peer.count()->font().pixelSize(), 8);
    }
    // A short count goes back to its slot and its size.
    peer.showCount(countText(3, 0));
    EXPECT_TRUE(showsWhole(peer));
    EXPECT_EQ(peer.count()->font().pixelSize(), 12);
    EXPECT_EQ(peer.count()->geometry(), slot);
  }
}

TEST_F(ShelfViewTest, SameEntriesKeepTheirTilesAndTheScrollOffset) {
  const std::vector<ShelfEntry> entries = items.make(20);
  update(entries, {1440, 560});
  showAtIdealSize();
  peer.bar()->setValue(208);
  const std::vector<EntryView*> before = peer.tiles();
  std::vector<ShelfEntry> shownBefore;
  for (EntryView* tile : before) shownBefore.push_back(tile->entry());
  ASSERT_FALSE(before.empty());

  update(entries, {1440, 560});
  EXPECT_EQ(peer.tiles(), before);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i]->entry(), shownBefore[i]);
  EXPECT_EQ(peer.bar()->value(), 208);
  EXPECT_EQ(peer.list()->findChildren<EntryView*>(QString(), Qt::FindDirectChildrenOnly).size(),
            static_cast<qsizetype>(before.size()));
}

TEST_F(ShelfViewTest, RemovingTheFirstOfThreeMovesTheOthersUp) {
  const std::vector<ShelfEntry> entries = items.make(3);
  update(entries, {200, 800});
  const std::vector<EntryView*> before = peer.tiles();
  const QPointer<EntryView> gone = before[0];

  update({entries[1], entries[2]}, {200, 800});
  EXPECT_EQ(peer.tiles(), (std::vector<EntryView*>{before[1], before[2]}));
  EXPECT_EQ(tileOrigins(), (std::vector<QPoint>{{0, 0}, {0, 104}}));
  EXPECT_EQ(bound.size(), 3u);
  // Out of the list at once, deleted once control is back in the event loop.
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->parent(), nullptr);
  EXPECT_TRUE(gone->isHidden());
  EXPECT_EQ(peer.list()->findChildren<EntryView*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(gone);
}

TEST_F(ShelfViewTest, NewEntriesBetweenKeptOnesGetTilesOfTheirOwn) {
  const std::vector<ShelfEntry> entries = items.make(3);
  update({entries[0], entries[2]}, {200, 800});
  const std::vector<EntryView*> before = peer.tiles();
  update(entries, {200, 800});
  ASSERT_EQ(peer.tiles().size(), 3u);
  EXPECT_EQ(peer.tiles()[0], before[0]);
  EXPECT_EQ(peer.tiles()[2], before[1]);
  ASSERT_EQ(bound.size(), 3u);
  EXPECT_EQ(bound[2], peer.tiles()[1]);
  EXPECT_EQ(peer.tiles()[1]->entry(), entries[1]);
  EXPECT_EQ(tileOrigins(), (std::vector<QPoint>{{0, 0}, {0, 104}, {0, 208}}));
}

// The view passes its tiles' reports on with the entry each tile shows at
// the time, also once an update has given a tile another entry.
TEST_F(ShelfViewTest, TilesReportThroughTheViewWithTheEntryTheyShowThen) {
  const std::vector<ShelfEntry> entries = items.make(4);
  std::vector<std::string> reports;
  const auto name = [](const ShelfEntry& entry) { return entry.file().filename().string(); };
  QObject::connect(&view(), &ShelfView::previewRequested,
                   [&](const ShelfEntry& entry) { reports.push_back("preview " + name(entry)); });
  QObject::connect(&view(), &ShelfView::removeRequested,
                   [&](const ShelfEntry& entry) { reports.push_back("remove " + name(entry)); });
  QObject::connect(&view(), &ShelfView::dragOutChanged, [&](bool dragging) {
    reports.push_back(dragging ? "drag-out" : "drag-out ended");
  });
  update({entries[0], entries[1]}, {200, 800});
  const std::vector<EntryView*> tiles = peer.tiles();
  ASSERT_EQ(tiles.size(), 2u);
  tiles[0]->openPreview();
  tiles[1]->removeEntry();
  emit tiles[0]->dragChanged(true);
  emit tiles[0]->dragChanged(false);

  update({entries[2], entries[3]}, {200, 800});
  ASSERT_EQ(std::set<EntryView*>(peer.tiles().begin(), peer.tiles().end()),
            std::set<EntryView*>(tiles.begin(), tiles.end()))
      << "the same two tiles, given the new entries";
  peer.tiles()[0]->openPreview();
  peer.tiles()[1]->removeEntry();
  EXPECT_EQ(reports, (std::vector<std::string>{"preview note 0.txt", "remove note 1.txt",
                                               "drag-out", "drag-out ended", "preview note 2.txt",
                                               "remove note 3.txt"}));
}

// A drag-out's transport that runs `onEnd` as it hears the drag end, which
// is before the tile does.
class EndingTransport final : public FilePromiseTransport {
 public:
  bool offer(QMimeData&, const std::string&, Writer) override { return true; }
  void dragEnded(bool) override {
    if (onEnd) onEnd();
  }
  std::function<void()> onEnd;
};

class DragOutHost final : public TileHost {
 public:
  std::shared_ptr<ShelfExport> makeExport(const ShelfEntry& entry) override {
    return std::make_shared<ShelfExport>(
        ShelfStorage("/nonexistent/Items", "/nonexistent/state"), entry, [] { return true; },
        [](std::optional<PlatformError>) {});
  }
  std::vector<FilePromiseTransport*> dragTransports() const override { return {transport}; }
  FileDragOffer* fileDragOffer() const override { return nullptr; }
  void prepareMenu(QMenu&) override {}
  FilePromiseTransport* transport = nullptr;
};

// The item leaves the shelf while its tile is being dragged out (a receiver
// took the file during the drag): the tile stays until the drag has ended,
// even through deferred deletions the drag's own event loop runs, so that
// the end is still reported; then it goes.
TEST_F(ShelfViewTest, ATileLetGoOfDuringItsDragOutStaysUntilTheDragHasEnded) {
  const std::vector<ShelfEntry> entries = items.make(2);
  EndingTransport transport;
  DragOutHost host;
  host.transport = &transport;
  view().setTileHost(&host);
  update(entries, {200, 800});
  const QPointer<EntryView> dragged = peer.tiles()[0];
  std::vector<bool> dragOut;
  QObject::connect(&view(), &ShelfView::dragOutChanged,
                   [&](bool dragging) { dragOut.push_back(dragging); });
  bool keptDuringTheDrag = false;
  transport.onEnd = [&] {
    update({entries[1]}, {200, 800});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    keptDuringTheDrag = !dragged.isNull() && dragged->parent() == nullptr && dragged->isHidden();
  };

  // A press that moves four points starts the drag, which ends at once here.
  for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, QPointF(20, 20)},
                                 std::pair{QEvent::MouseMove, QPointF(40, 20)}}) {
    QMouseEvent event(type, at, dragged->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(dragged.data(), &event);
  }
  EXPECT_TRUE(keptDuringTheDrag);
  EXPECT_EQ(dragOut, (std::vector<bool>{true, false}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dragged.isNull()) << "gone once the drag has ended";
  EXPECT_EQ(peer.tiles().size(), 1u);
}

TEST_F(ShelfViewTest, RepeatedContainerDoesNotLeaveAStrayTile) {
  const std::vector<ShelfEntry> entries = items.make(2);
  // Two entries with the same container need two tiles, and the next update keeps just one of
  // them. The surplus tile must go too, even though its container is still in the list.
  update({entries[0], entries[0], entries[1]}, {200, 800});
  update({entries[0], entries[1]}, {200, 800});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(peer.list()->findChildren<EntryView*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
}

TEST_F(ShelfViewTest, ScrollOffsetIsBroughtBackWithinAShortenedList) {
  const std::vector<ShelfEntry> entries = items.make(20);
  update(entries, {1440, 560});
  showAtIdealSize();
  peer.bar()->setValue(peer.bar()->maximum());
  ASSERT_EQ(peer.bar()->value(), 604);

  update({entries.begin(), entries.begin() + 12}, {1440, 560});  // 624 high in 436
  // Six rows make 624, and 624 - 436 = 188. The old offset of 604 is past that, so it is pulled
  // back to the new end.
  EXPECT_EQ(peer.bar()->maximum(), 188);
  EXPECT_EQ(peer.bar()->value(), 188);
  // The arrows must be refreshed after the offset is brought back: at the new end only the upper
  // one applies.
  EXPECT_TRUE(peer.scrollUp()->isVisible());
  EXPECT_TRUE(peer.scrollDown()->isHidden());
}

TEST_F(ShelfViewTest, ArrowsFollowTheOffsetAndStopAtTheEnds) {
  update(items.make(20), {1440, 560});
  showAtIdealSize();
  ShelfCloseButton* up = peer.scrollUp();
  ShelfCloseButton* down = peer.scrollDown();
  EXPECT_TRUE(up->isHidden());
  EXPECT_TRUE(down->isVisible());

  QTest::mouseClick(down, Qt::LeftButton);
  // One click moves by one row.
  EXPECT_EQ(peer.bar()->value(), 104);
  EXPECT_TRUE(up->isVisible());
  EXPECT_TRUE(down->isVisible());

  // The wheel drives the hidden bar, and the arrows follow it.
  peer.bar()->setValue(0);
  ASSERT_TRUE(up->isHidden());
  const QPointF at(50, 50);
  const auto wheel = [&](int angle) {
    QWheelEvent event(at, peer.scroll()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers at once, so the bar can be read on the next line.
    QCoreApplication::sendEvent(peer.scroll()->viewport(), &event);
  };
  wheel(-120);
  EXPECT_GT(peer.bar()->value(), 0);
  EXPECT_TRUE(up->isVisible());
  // Far more notches than were scrolled, so the offset has to stop at 0.
  wheel(120 * 50);
  EXPECT_EQ(peer.bar()->value(), 0);
  EXPECT_TRUE(up->isHidden());

  int clicks = 0;
  // Five clicks reach 520 and the sixth is cut short at 604. The limit of 20 ends the loop if the
  // arrow never hides.
  while (down->isVisible() && clicks < 20) {
    QTest::mouseClick(down, Qt::LeftButton);
    ++clicks;
  }
  EXPECT_EQ(peer.bar()->value(), 604);
  EXPECT_TRUE(down->isHidden());
  // click() triggers the button directly, hidden or not, where a simulated mouse press needs a
  // visible widget.
  down->click();  // one step more at the end goes nowhere
  EXPECT_EQ(peer.bar()->value(), 604);

  peer.bar()->setValue(50);
  // A whole row up from 50 would be -54, so the step ends at 0.
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(peer.bar()->value(), 0);
  EXPECT_TRUE(up->isHidden());
  up->click();
  EXPECT_EQ(peer.bar()->value(), 0);
}

TEST_F(ShelfViewTest, ArrowsStayHiddenWithoutScrollingWhateverTheOffset) {
  // Five rows fit the available height, but the panel is held lower than
  // that, so the list could move; the arrows still stay away.
  update(items.make(5), {200, 700});
  // Five rows in one column need 520 + 106 = 626, which fits in 700. This flag comes from the
  // available height and not from the panel's actual one.
  ASSERT_FALSE(peer.needsVerticalScroll());
  panel.resize(172, 400);
  panel.show();
  QApplication::processEvents();
  ASSERT_GT(peer.bar()->maximum(), 0);
  // Halfway, the offset alone would call for both arrows.
  peer.bar()->setValue(peer.bar()->maximum() / 2);
  EXPECT_TRUE(peer.scrollUp()->isHidden());
  EXPECT_TRUE(peer.scrollDown()->isHidden());
}

TEST_F(ShelfViewTest, RevealShowsTheCardAndFadesTheTab) {
  update({}, {1440, 800});
  showAtIdealSize();
  struct Case {
    qreal progress;
    bool cardHidden, tabHidden;
    qreal alpha;
  };
  // The tab's alpha falls in a straight line to 0 at 0.55, so 0.275 gives 0.5. The card is hidden
  // only at 0 itself.
  for (const Case& c : {Case{0, true, false, 1}, Case{0.275, false, false, 0.5},
                        Case{0.55, false, true, 0}, Case{1, false, true, 0}}) {
    view().updateReveal(c.progress);
    EXPECT_EQ(peer.card()->isHidden(), c.cardHidden) << c.progress;
    EXPECT_EQ(peer.tab()->isHidden(), c.tabHidden) << c.progress;
    EXPECT_NEAR(peer.tab()->alpha(), c.alpha, 1e-9) << c.progress;
  }
}

TEST_F(ShelfViewTest, WindowShapeIsTheCardAndTheTabWhileEachShows) {
  update({}, {1440, 800});
  showAtIdealSize();
  // The card covers x from 5 to 158 and the tab from 152 to 171, so 165 can belong to the tab
  // alone. The corner and the point beside the tab lie inside the frames of the card and the tab
  // but outside their drawn shapes.
  const QPoint cardMiddle(80, 100), cardCorner(5, 6), tabOnly(165, 105), besideTab(155, 58);

  view().updateReveal(1);  // open: the card alone
  EXPECT_EQ(panel.mask(), view().shapeRegion());
  EXPECT_TRUE(panel.mask().contains(cardMiddle));
  EXPECT_FALSE(panel.mask().contains(cardCorner));
  EXPECT_FALSE(panel.mask().contains(tabOnly));

  // With no resize event to trigger it, updateReveal() itself has to renew the mask.
  view().updateReveal(0);  // closed: the tab alone, without a resize
  EXPECT_EQ(panel.mask(), view().shapeRegion());
  EXPECT_FALSE(panel.mask().contains(cardMiddle));
  EXPECT_TRUE(panel.mask().contains(tabOnly));
  EXPECT_FALSE(panel.mask().contains(besideTab));

  panel.resize(26, 124);  // the closed panel
  EXPECT_EQ(panel.mask(), view().shapeRegion());
  EXPECT_TRUE(panel.mask().contains(QPoint(16, 62)));
  EXPECT_FALSE(panel.mask().contains(QPoint(2, 62)));
}

// Files brought in over the closed tab open the shelf under a pointer that
// still rests where the tab was; the tab's place must stay in the shape, or
// the drop lands on the desktop (GTK sources keep a window's shape from
// when they last saw it change). Drawn, though, it fades as it always does:
// no blue stub over the open card.
TEST_F(ShelfViewTest, TheTabKeepsItsPlaceButNotItsLookWhileFilesThatMayDropAreOver) {
  update({}, {1440, 800});
  showAtIdealSize();
  // At x = 155 the tab and the card overlap; 165 is past the card's right edge, and 100 is well
  // inside the card.
  const QPoint tabOnly(165, 105), tabOverCard(155, 105), card(100, 105);
  peer.showDropHighlight(true);
  const auto look = [&] { return rendered(&panel); };
  for (const bool translucent : {true, false}) {
    SCOPED_TRACE(translucent ? "with a compositor" : "without one");
    view().setTranslucent(translucent);
    view().updateReveal(1);
    // Without the highlight a tab at reveal 1 would be hidden and its place cut from the mask.
    EXPECT_FALSE(peer.tab()->isHidden());
    EXPECT_TRUE(panel.mask().contains(tabOnly));
    const QImage open = look();
    // Over the card the tab leaves the card's own colour; beside it, nothing
    // or (without a compositor, where nothing cannot show) the card's tint.
    EXPECT_TRUE(near(open.pixelColor(tabOverCard), open.pixelColor(card), 2));
    if (translucent) {
      EXPECT_EQ(open.pixelColor(tabOnly).alpha(), 0);
    } else {
      EXPECT_TRUE(near(open.pixelColor(tabOnly), open.pixelColor(card), 2));
    }

    view().updateReveal(0.3);  // still fading: the tab shows, blue, at its fade
    // 1 - 0.3 / 0.55 is about 0.45, the same fade as without the highlight.
    EXPECT_NEAR(peer.tab()->alpha(), 1 - 0.3 / 0.55, 1e-9);
    const QColor fading = look().pixelColor(tabOnly);
    EXPECT_GT(fading.blue(), fading.red() + 40);
  }

  // The loop ends without translucency and at reveal 0.3, so both are set back first.
  view().setTranslucent(true);
  view().updateReveal(1);
  // No updateReveal() follows, so ending the highlight must itself hide the tab and renew the
  // mask.
  peer.showDropHighlight(false);  // the drop is done or the files left
  EXPECT_TRUE(peer.tab()->isHidden());
  EXPECT_FALSE(panel.mask().contains(tabOnly));
}

TEST_F(ShelfViewTest, CloseButtonTogglesOnTheFirstClick) {
  int toggles = 0;
  QObject::connect(&view(), &ShelfView::toggleRequested, [&] { ++toggles; });
  update({}, {1440, 800});
  showAtIdealSize();
  QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    peer.close()->mapTo(&panel, QPoint(12, 12)));
  EXPECT_EQ(toggles, 1);
}

TEST_F(ShelfViewTest, ButtonsCarryTheirNamesAndSymbols) {
  struct Case {
    ShelfCloseButton* button;
    const char* name;
    Glyph glyph;
  };
  for (const Case& c : {Case{peer.close(), "Close Shelf", Glyph::close},
                        Case{peer.scrollUp(), "Scroll up", Glyph::up},
                        Case{peer.scrollDown(), "Scroll down", Glyph::down}}) {
    EXPECT_EQ(c.button->toolTip(), c.name);
    EXPECT_EQ(c.button->accessibleName(), c.name);
    EXPECT_EQ(c.button->glyph(), c.glyph) << c.name;
    EXPECT_FALSE(c.button->image().isNull()) << c.name;
    EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus);
  }
  // A fresh view, before any update: arrows hidden, nothing counted.
  ShelfPanel fresh(windowSystem);
  ShelfViewTestPeer freshPeer(fresh.view());
  EXPECT_TRUE(freshPeer.scrollUp()->isHidden());
  EXPECT_TRUE(freshPeer.scrollDown()->isHidden());
  EXPECT_EQ(freshPeer.count()->text(), "0 items");
  EXPECT_EQ(fresh.view().idealWidth(), 172);
  EXPECT_EQ(fresh.view().idealHeight(), 210);
  EXPECT_EQ(fresh.view().singleColumnWidth(), 172);
}

// The panel never becomes the active window, and Qt shows tool tips only in
// the active one unless told otherwise: a tile's full name and the buttons'
// names must show anyway when the pointer rests on them.
TEST_F(ShelfViewTest, ToolTipsShowWhileAnotherWindowIsActive) {
  const std::string longName = "a quarterly report with a name far too long to show.pdf";
  auto entries = items.make(1);
  const std::filesystem::path file = entries[0].container() / longName;
  // The file is renamed on disk and a new entry made for it, so the tile shows a file that exists.
  std::filesystem::rename(entries[0].file(), file);
  update({ShelfEntry(entries[0].container(), file)}, {1440, 800});
  showAtIdealSize();
  QWidget elsewhere;  // another program's window, which has the focus
  elsewhere.setGeometry(400, 400, 100, 100);
  elsewhere.show();
  elsewhere.activateWindow();
  // Both checks are preconditions: if the panel were active, tool tips would show in any case and
  // the test would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  ASSERT_FALSE(panel.isActiveWindow());

  const EntryView* tile = peer.tiles().at(0);
  struct Case {
    QPoint at;  // in the panel
    QString tip;
  };
  for (const Case& c : {Case{tile->mapTo(&panel, QPoint(74, 90)), QString::fromStdString(longName)},
                        Case{peer.close()->mapTo(&panel, QPoint(12, 12)), "Close Shelf"}}) {
    SCOPED_TRACE(c.tip.toStdString());
    // Starts one pixel off so that the second call is a real move onto the target.
    QTest::mouseMove(panel.windowHandle(), c.at + QPoint(1, 0));
    QTest::mouseMove(panel.windowHandle(), c.at);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == c.tip; }, 3000))
        << "showing: " << QToolTip::text().toStdString();
  }
  // Tool tips are shared by the whole application; one left open could reach into a later test.
  QToolTip::hideText();
}

TEST(ShelfPanel, IsAFramelessToolWindowThatNeverTakesFocus) {
  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  const Qt::WindowFlags flags = panel.windowFlags();
  // The window type is a value made of several bits, some shared with other types, so it is masked
  // out and compared whole instead of tested as a flag.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  panel.resize(172, 210);
  panel.show();
  QApplication::processEvents();
  // At this size the point lies in the tab's frame, x from 152 to 171, and the click must leave no
  // widget with focus.
  QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(162, 105));
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

}  // namespace
}  // namespace tessel
