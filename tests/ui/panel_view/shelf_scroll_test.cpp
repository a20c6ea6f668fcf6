// A long shelf: tiles exist only for the rows in view and a row of margin,
// and whichever way the list scrolls, the entries in view are the ones the
// layout puts there, each tile showing its own entry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "panel_view/shelf_layout.h"
#include "panel_view/shelf_panel.h"
#include "platform/headless/headless_window_system.h"
#include "tests/ui/panel_view/shelf_view_peer.h"

namespace tessel {
namespace {

constexpr std::size_t kEntries = 10000;
constexpr int kRow = 104;

class ShelfScrollTest : public ::testing::Test {
 protected:
  ShelfScrollTest() : peer(panel.view()), entries(imaginaryEntries(kEntries)) {
    for (std::size_t i = 0; i < entries.size(); ++i) index[entries[i].container().string()] = i;
    panel.view().updateReveal(1);
    QObject::connect(&panel.view(), &ShelfView::previewRequested,
                     [this](const ShelfEntry& entry) { previewed = entry.containerBytes(); });
  }

  void update(QSizeF available) { panel.view().update(entries, 0, available); }

  // The tiles and the entry each shows.
  std::vector<std::pair<EntryView*, std::string>> shown() const {
    std::vector<std::pair<EntryView*, std::string>> tiles;
    for (EntryView* tile : peer.tiles()) tiles.emplace_back(tile, tile->entry().containerBytes());
    return tiles;
  }

  void open() {
    panel.resize(QSizeF(panel.view().idealWidth(), panel.view().idealHeight()).toSize());
    panel.show();
    QApplication::processEvents();
  }

  std::vector<EntryView*> listTiles() const {
    const auto found = peer.list()->findChildren<EntryView*>(QString(), Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
  }

  // What the layout says is in view at the bar's offset: every entry whose
  // row overlaps the viewport, the first of each row in the right column.
  std::set<std::size_t> expectedInView(int columns) const {
    const int offset = peer.bar()->value();
    const int height = peer.scroll()->viewport()->height();
    std::set<std::size_t> in;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int top = static_cast<int>(i / columns) * kRow;
      if (top < offset + height && top + kRow > offset) in.insert(i);
    }
    return in;
  }

  // Checks the tiles against the layout after one step of scrolling.
  void expectTheRightTiles(const std::string& step, int columns) {
    SCOPED_TRACE(step + " at offset " + std::to_string(peer.bar()->value()));
    const QRect viewport(QPoint(0, peer.bar()->value()), peer.scroll()->viewport()->size());
    std::set<std::size_t> inView;
    for (EntryView* tile : listTiles()) {
      if (tile->isHidden() || !tile->geometry().intersects(viewport)) continue;
      const auto it = index.find(tile->entry().container().string());
      ASSERT_NE(it, index.end());
      const std::size_t i = it->second;
      EXPECT_TRUE(inView.insert(i).second) << "two tiles show entry " << i;
      // Where the layout puts entry i, and the entry's own name on it.
      const int column = static_cast<int>(i % columns);
      EXPECT_EQ(tile->pos(),
                QPoint((columns - 1 - column) * 154, static_cast<int>(i / columns) * kRow))
          << i;
      const QString name = QStringLiteral("note %1.txt").arg(i);
      EXPECT_EQ(tile->toolTip(), name);
      EXPECT_EQ(tile->accessibleName(), name);
      EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("name"))->text(), name);
      // What it asks for is the entry it shows, not one it showed before.
      previewed.clear();
      tile->openPreview();
      EXPECT_EQ(previewed, tile->entry().containerBytes()) << i;
    }
    EXPECT_EQ(inView, expectedInView(columns));
    // Recycled, not grown: the rows in view, a row above and one below.
    const std::size_t rowsTouched = (peer.scroll()->viewport()->height() + kRow - 1) / kRow + 1;
    EXPECT_LE(listTiles().size(), (rowsTouched + 2) * columns);
  }

  void wheel(int angle) {
    const QPointF at(50, 50);
    QWheelEvent event(at, peer.scroll()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(peer.scroll()->viewport(), &event);
  }

  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer;
  std::vector<ShelfEntry> entries;
  std::unordered_map<std::string, std::size_t> index;
  std::string previewed;  // the container of the last preview the view asked for
};

TEST_F(ShelfScrollTest, TenThousandEntriesGetTilesOnlyForTheRowsInView) {
  update({1440, 560});
  // Made before the shelf slides open.
  const std::size_t made = listTiles().size();
  // 436 pixels touch up to 6 rows (5 at offset 0), and a row of margin goes
  // above and below: 8 rows, the margin all below while at the top.
  EXPECT_EQ(made, 8u * 2u);
  EXPECT_EQ(peer.tiles().size(), made);
  EXPECT_EQ(peer.list()->height(), 5000 * kRow);
  EXPECT_EQ(panel.view().idealHeight(), 560);
  open();
  EXPECT_EQ(listTiles().size(), made);
  expectTheRightTiles("opened", 2);

  // An update with the same entries keeps every tile on its entry.
  const auto before = shown();
  update({1440, 560});
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(listTiles().size(), made);
}

TEST_F(ShelfScrollTest, ArrowStepsShowTheEntriesTheLayoutPutsInView) {
  for (const auto& [available, columns] : {std::pair{QSizeF(1440, 560), 2}, {{200, 720}, 1}}) {
    SCOPED_TRACE(columns);
    update(available);
    open();
    peer.bar()->setValue(0);
    ShelfCloseButton* down = peer.scrollDown();
    ShelfCloseButton* up = peer.scrollUp();
    expectTheRightTiles("start", columns);
    for (int step = 1; step <= 25; ++step) {
      ASSERT_TRUE(down->isVisible());
      QTest::mouseClick(down, Qt::LeftButton);
      EXPECT_EQ(peer.bar()->value(), step * kRow);
      expectTheRightTiles("down " + std::to_string(step), columns);
    }
    for (int step = 1; step <= 3; ++step) {
      QTest::mouseClick(up, Qt::LeftButton);
      expectTheRightTiles("up " + std::to_string(step), columns);
    }
    // At the end, and one step past it, which goes nowhere.
    peer.bar()->setValue(peer.bar()->maximum());
    expectTheRightTiles("end", columns);
    EXPECT_TRUE(down->isHidden());
    down->click();
    EXPECT_EQ(peer.bar()->value(), peer.bar()->maximum());
    for (int step = 1; step <= 3; ++step) {
      QTest::mouseClick(up, Qt::LeftButton);
      expectTheRightTiles("up from the end " + std::to_string(step), columns);
    }
  }
}

TEST_F(ShelfScrollTest, WheelStepsShowTheEntriesTheLayoutPutsInView) {
  update({1440, 560});
  open();
  // Wheel steps move by less than a row, so rows are cut at the top.
  for (int step = 1; step <= 40; ++step) {
    const int before = peer.bar()->value();
    wheel(-120);
    ASSERT_GT(peer.bar()->value(), before);
    expectTheRightTiles("wheel down " + std::to_string(step), 2);
  }
  for (int step = 1; step <= 15; ++step) {
    wheel(120);
    expectTheRightTiles("wheel up " + std::to_string(step), 2);
  }
  // A fast spin far down (each event moves a page at most), then all the way
  // back; the tiles are checked where the wheel stops.
  for (int i = 0; i < 300; ++i) wheel(-120 * 20);
  ASSERT_GT(peer.bar()->value(), 100 * kRow);
  expectTheRightTiles("spun down", 2);
  for (int i = 0; i < 1000 && peer.bar()->value() > 0; ++i) wheel(120 * 20);
  EXPECT_EQ(peer.bar()->value(), 0);
  expectTheRightTiles("back at the top", 2);
}

TEST_F(ShelfScrollTest, EntriesRemovedAboveTheViewMoveTheRestUnderIt) {
  update({1440, 560});
  open();
  peer.bar()->setValue(50 * kRow);
  expectTheRightTiles("scrolled", 2);
  // Remove two entries above the view: every entry in view moves up a row,
  // the offset stays, and each tile still shows the entry the layout puts there.
  entries.erase(entries.begin() + 10, entries.begin() + 12);
  index.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) index[entries[i].container().string()] = i;
  const int offset = peer.bar()->value();
  update({1440, 560});
  EXPECT_EQ(peer.bar()->value(), offset);
  SCOPED_TRACE("after removal");
  std::set<std::size_t> inView;
  const QRect viewport(QPoint(0, offset), peer.scroll()->viewport()->size());
  for (EntryView* tile : listTiles()) {
    if (!tile->isHidden() && tile->geometry().intersects(viewport)) {
      const std::size_t i = index.at(tile->entry().container().string());
      inView.insert(i);
      EXPECT_EQ(tile->pos(), tileOrigin(i, 2).toPoint());
      EXPECT_EQ(tile->accessibleName(), QString::fromStdString(entries[i].file().filename()));
    }
  }
  EXPECT_EQ(inView, expectedInView(2));
}

}  // namespace
}  // namespace tessel
