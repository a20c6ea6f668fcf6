// The card is made when it is first needed. Until then the closed shelf has
// read no font; once made, it shows all it was told while it did not exist,
// exactly as a card made from the start does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "look/palettes.h"
#include "panel_view/shelf_layout.h"
#include "panel_view/shelf_panel.h"
#include "platform/headless/headless_window_system.h"
#include "tests/ui/panel_view/pixels.h"
#include "tests/ui/panel_view/shelf_view_peer.h"

namespace tessel {
namespace {

// What only text needs: the font files FreeType maps as it opens a face,
// and the caches fontconfig maps as it reads its configuration.
std::vector<std::string> mappedFonts() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {"/proc/self/maps cannot be read"};
  std::vector<std::string> fonts;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QByteArray path = line.mid(line.indexOf('/'));
    if (line.indexOf('/') < 0) continue;
    const bool font = path.endsWith(".ttf") || path.endsWith(".otf") || path.endsWith(".ttc") ||
                      path.endsWith(".pfb") || path.endsWith(".pcf") || path.endsWith(".pcf.gz");
    const bool cache = path.contains("/fontconfig/") && path.contains(".cache-");
    if ((font || cache) && fonts.end() == std::find(fonts.begin(), fonts.end(), path.toStdString()))
      fonts.push_back(path.toStdString());
  }
  return fonts;
}

// Where two pictures of one size differ, counted.
int pixelsDiffering(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return differing;
}

void enter(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QEnterEvent event(at, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
}

// The closed panel's size, as the controller places it.
const QSize kClosed(26, 124);

// A panel shown closed, as the program leaves it at start-up.
struct ClosedPanel {
  ClosedPanel() : peer(panel.view()) {
    panel.resize(kClosed);
    panel.show();
    QApplication::processEvents();
  }
  ShelfView& view() { return panel.view(); }

  // Opened, at the open size, as the controller leaves it after a slide.
  QImage opened() {
    view().updateReveal(1);
    panel.resize(QSizeF(view().idealWidth(), view().idealHeight()).toSize());
    QApplication::processEvents();
    return rendered(&panel);
  }

  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer;
};

// First in this file: a test run alone (as CTest runs each) starts with no
// font read, and a run of the whole file reads none before it.
TEST(ShelfCard, AClosedShelfReadsNoFontUntilThePointerComesOntoItsTab) {
  ASSERT_EQ(mappedFonts(), std::vector<std::string>{}) << "fonts were read before the test";
  ClosedPanel shelf;
  const std::vector<ShelfEntry> entries = imaginaryEntries(3);
  shelf.view().update(entries, 1, {1440, 800});
  shelf.view().setGlassOpacity(0.5);
  shelf.panel.setPalette(darkShelfPalette());
  shelf.view().setTranslucent(false);
  (void)shelf.view().shapeRegion();
  (void)rendered(&shelf.panel);  // the tab, drawn
  EXPECT_FALSE(shelf.peer.hasCard());
  EXPECT_EQ(mappedFonts(), std::vector<std::string>{});

  // The pointer on its way to a click: the card is made and laid out now.
  enter(shelf.peer.tab());
  EXPECT_TRUE(shelf.peer.hasCard());
  EXPECT_NE(mappedFonts(), std::vector<std::string>{}) << "the card's text was not laid out";
  EXPECT_EQ(shelf.panel.size(), kClosed);
  EXPECT_TRUE(shelf.peer.card()->isHidden());
}

struct NeedCase {
  const char* name;
  std::function<void(ClosedPanel&)> need;
};

void PrintTo(const NeedCase& c, std::ostream* out) {
  *out << c.name;
}

class CardNeeds : public ::testing::TestWithParam<NeedCase> {};

TEST_P(CardNeeds, MakeTheCard) {
  ClosedPanel shelf;
  EXPECT_FALSE(shelf.peer.hasCard());
  GetParam().need(shelf);
  EXPECT_TRUE(shelf.peer.hasCard());
}

INSTANTIATE_TEST_SUITE_P(
    , CardNeeds,
    ::testing::Values(
        NeedCase{"PointerOntoTheTab", [](ClosedPanel& s) { enter(s.peer.tab()); }},
        NeedCase{"FileDragOverThePanel",
                 [](ClosedPanel& s) {
                   FileDrag drag;
                   drag.files = {"/tmp/report.txt"};
                   EXPECT_EQ(s.view().updateFileDrag(drag), Qt::CopyAction);
                 }},
        NeedCase{"TheSlidesFirstStep", [](ClosedPanel& s) { s.view().updateReveal(0.02); }},
        NeedCase{"TheControllerBeforeASlide", [](ClosedPanel& s) { s.view().prepareCard(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// What the shelf may be told while its card does not exist.
struct ToldCase {
  const char* name;
  std::function<void(ClosedPanel&)> tell;
};

void PrintTo(const ToldCase& c, std::ostream* out) {
  *out << c.name;
}

class CardMadeLate : public ::testing::TestWithParam<ToldCase> {};

TEST_P(CardMadeLate, ShowsWhatACardMadeAtOnceShows) {
  ClosedPanel early;
  early.view().prepareCard();
  ClosedPanel late;
  GetParam().tell(early);
  GetParam().tell(late);
  EXPECT_FALSE(late.peer.hasCard());
  EXPECT_EQ(late.view().shapeRegion(), early.view().shapeRegion());

  const QImage earlyImage = early.opened();
  const QImage lateImage = late.opened();
  ASSERT_EQ(lateImage.size(), earlyImage.size());
  EXPECT_EQ(late.peer.count()->text(), early.peer.count()->text());
  EXPECT_EQ(late.peer.tiles().size(), early.peer.tiles().size());
  EXPECT_EQ(late.peer.scrollDown()->isHidden(), early.peer.scrollDown()->isHidden());
  EXPECT_EQ(late.view().shapeRegion(), early.view().shapeRegion());
  EXPECT_EQ(late.view().blurRegion(), early.view().blurRegion());
  EXPECT_EQ(pixelsDiffering(lateImage, earlyImage), 0);
}

const std::vector<ShelfEntry>& threeEntries() {
  static const std::vector<ShelfEntry> entries = imaginaryEntries(3);
  return entries;
}

const std::vector<ShelfEntry>& manyEntries() {
  static const std::vector<ShelfEntry> entries = imaginaryEntries(40);
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    , CardMadeLate,
    ::testing::Values(
        ToldCase{"Nothing", [](ClosedPanel&) {}},
        ToldCase{"Items",
                 [](ClosedPanel& s) {
                   s.view().update(threeEntries(), 0, {1440, 800});
                 }},
        ToldCase{"ItemsThenNone",
                 [](ClosedPanel& s) {
                   s.view().update(threeEntries(), 0, {1440, 800});
                   s.view().update({}, 0, {1440, 800});
                 }},
        ToldCase{"CopiesInFlight",
                 [](ClosedPanel& s) {
                   s.view().update(threeEntries(), 2, {1440, 800});
                 }},
        ToldCase{"MoreThanTheScreenHolds",
                 [](ClosedPanel& s) {
                   s.view().update(manyEntries(), 0, {1440, 800});
                 }},
        ToldCase{"Dark", [](ClosedPanel& s) { s.panel.setPalette(darkShelfPalette()); }},
        ToldCase{"LightAfterDark",
                 [](ClosedPanel& s) {
                   s.panel.setPalette(darkShelfPalette());
                   s.panel.setPalette(lightShelfPalette());
                 }},
        ToldCase{"HalfGlass", [](ClosedPanel& s) { s.view().setGlassOpacity(0.5); }},
        ToldCase{"NoCompositor", [](ClosedPanel& s) { s.view().setTranslucent(false); }},
        ToldCase{"DropHighlight", [](ClosedPanel& s) { s.peer.showDropHighlight(true); }},
        ToldCase{"Everything",
                 [](ClosedPanel& s) {
                   s.view().update(threeEntries(), 1, {1440, 800});
                   s.panel.setPalette(darkShelfPalette());
                   s.view().setGlassOpacity(1.0);
                   s.view().setTranslucent(false);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel
