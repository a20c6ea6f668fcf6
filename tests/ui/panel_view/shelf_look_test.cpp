#include <gtest/gtest.h>

#include <QApplication>

#include "panel_view/shelf_panel.h"
#include "platform/headless/headless_window_system.h"
#include "tests/ui/panel_view/pixels.h"
#include "tests/ui/panel_view/shelf_view_peer.h"

namespace tessel {
namespace {

// Card pixels (in the card of the one-column shelf): the middle of
// the list area, clear of the empty-shelf label; the divider; the top edge.
constexpr QPoint kMiddle(77, 100);
constexpr QPoint kDivider(77, 73);
constexpr QPoint kTopEdge(77, 0);
constexpr QPoint kInsideWideBorder(77, 1);

const QColor kDarkTint = srgb(0.17, 0.18, 0.25);
const QColor kLightTint = srgb(0.75, 0.75, 0.87);

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

class ShelfLookTest : public testing::Test {
 protected:
  ShelfLookTest() : peer(panel.view()) {
    panel.setPalette(appearance(false));
    panel.view().update({}, 0, {1440, 800});
    panel.view().updateReveal(1);
    panel.resize(172, 210);
    panel.show();
    QApplication::processEvents();
  }

  QImage card() { return rendered(peer.card()); }

  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer;
};

TEST_F(ShelfLookTest, GlassOpacitySetsTheStackTheTintAndTheTab) {
  struct Case {
    qreal opacity;
    bool glassHidden;
    double tintAlpha;
  };
  for (const Case& c : {Case{1, true, 1.0}, Case{0.5, false, 0.78}, Case{0.75, false, 0.78}}) {
    panel.view().setGlassOpacity(c.opacity);
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(peer.glass()->isHidden(), c.glassHidden);
    EXPECT_NEAR(peer.tint()->color().alphaF(), c.tintAlpha, 0.005);
    EXPECT_EQ(peer.tint()->opacity(), c.opacity);
    EXPECT_EQ(peer.tab()->glassOpacity(), c.opacity);
    // No blur here: what shows is the tint at the stack's opacity.
    EXPECT_TRUE(
        near(card().pixelColor(kMiddle), withAlpha(kLightTint, c.tintAlpha * c.opacity), 3));
  }
}

TEST_F(ShelfLookTest, WithoutTranslucencyTheGlassIsOpaqueTint) {
  panel.view().setGlassOpacity(0.5);
  panel.view().setTranslucent(false);
  EXPECT_TRUE(peer.glass()->isHidden());
  EXPECT_EQ(peer.tab()->glassOpacity(), 1);
  EXPECT_TRUE(near(card().pixelColor(kMiddle), kLightTint, 2));

  panel.view().setTranslucent(true);  // the chosen opacity comes back
  EXPECT_FALSE(peer.glass()->isHidden());
  EXPECT_EQ(peer.tab()->glassOpacity(), 0.5);
  EXPECT_TRUE(near(card().pixelColor(kMiddle), withAlpha(kLightTint, 0.78 * 0.5), 3));
}

TEST_F(ShelfLookTest, SwitchingToDarkRecoloursTintAndDividerWithoutAnotherCall) {
  panel.view().setGlassOpacity(0.75);
  const QColor lightTint = withAlpha(kLightTint, 0.78 * 0.75);
  EXPECT_TRUE(near(peer.tint()->color(), withAlpha(kLightTint, 0.78), 1));
  EXPECT_TRUE(near(peer.divider()->color(), srgb(0, 0, 0, 0.18), 0));
  EXPECT_TRUE(near(card().pixelColor(kMiddle), lightTint, 3));
  EXPECT_TRUE(near(card().pixelColor(kDivider), over(srgb(0, 0, 0, 0.18), lightTint), 3));

  panel.setPalette(appearance(true));

  const QColor darkTint = withAlpha(kDarkTint, 0.78 * 0.75);
  EXPECT_TRUE(near(peer.tint()->color(), withAlpha(kDarkTint, 0.78), 1));
  EXPECT_TRUE(near(peer.divider()->color(), srgb(1, 1, 1, 0.18), 0));
  EXPECT_TRUE(near(card().pixelColor(kMiddle), darkTint, 3));
  EXPECT_TRUE(near(card().pixelColor(kDivider), over(srgb(1, 1, 1, 0.18), darkTint), 3));
}

// The mean lightness of a symbol's solid pixels; -1 when it has none.
int meanInkLightness(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  int solid = 0, lightness = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 100) {
        ++solid;
        lightness += c.lightness();
      }
    }
  }
  return solid ? lightness / solid : -1;
}

TEST_F(ShelfLookTest, TheCloseSymbolFollowsTheAppearance) {
  const int closeLight = meanInkLightness(peer.close()->image());
  panel.setPalette(appearance(true));
  const int closeDark = meanInkLightness(peer.close()->image());
  for (const int lightness : {closeLight, closeDark}) ASSERT_GE(lightness, 0);
  EXPECT_LT(closeLight, 60);  // dark ink on a light shelf
  EXPECT_GT(closeDark, 200);  // light ink on a dark one
  EXPECT_LT(peer.close()
                ->image()
                .toImage()
                .pixelColor(peer.close()->image().width() / 2, peer.close()->image().height() / 2)
                .alpha(),
            0.6 * 255);  // muted: the ink at reduced opacity
}

// A stand-in for the application's icon: a coloured square, unlike any glyph.
QIcon colouredIcon() {
  QIcon icon;
  for (const int size : {32, 64, 128}) {
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x)
        image.setPixelColor(x, y, QColor(40 + 200 * x / size, 90, 160));
    }
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// The header's emblem is the application's icon, as in the About window, in
// colour and the same in light and dark; only a program without an icon
// shows the layers symbol in ink.
TEST(ShelfEmblem, IsTheApplicationIcon) {
  const QIcon icon = colouredIcon();
  QApplication::setWindowIcon(icon);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    headless::WindowSystem windowSystem;
    ShelfPanel panel{windowSystem};
    panel.setPalette(appearance(dark));
    ShelfViewTestPeer peer(panel.view());
    const QImage shown = peer.emblem()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const qreal ratio = panel.view().devicePixelRatioF();
    EXPECT_EQ(shown.size(), QSize(34, 34) * ratio);
    const QImage expected =
        icon.pixmap(QSize(34, 34), ratio).toImage().convertToFormat(shown.format());
    EXPECT_TRUE(shown == expected) << "the emblem is not the icon";
  }
  QApplication::setWindowIcon(QIcon());
  headless::WindowSystem windowSystem;
  ShelfPanel plain{windowSystem};
  ShelfViewTestPeer peer(plain.view());
  EXPECT_LT(meanInkLightness(peer.emblem()->pixmap()), 60);
}

TEST_F(ShelfLookTest, DropHighlightTurnsTheBorderAndTheTabBlue) {
  panel.view().setGlassOpacity(1);
  const QColor tint = kLightTint;
  EXPECT_EQ(peer.border()->borderWidth(), 1.3);
  EXPECT_TRUE(near(peer.border()->color(), srgb(1, 1, 1, 0.4), 1));
  EXPECT_TRUE(near(card().pixelColor(kTopEdge), over(srgb(1, 1, 1, 0.4), tint), 4));
  EXPECT_FALSE(peer.tab()->highlighted());

  peer.showDropHighlight(true);
  EXPECT_EQ(peer.border()->borderWidth(), 2.2);
  EXPECT_EQ(peer.border()->color(), QColor(0, 122, 255));
  EXPECT_TRUE(near(card().pixelColor(kInsideWideBorder), QColor(0, 122, 255), 3));
  EXPECT_TRUE(peer.tab()->highlighted());

  peer.showDropHighlight(false);
  EXPECT_EQ(peer.border()->borderWidth(), 1.3);
  EXPECT_FALSE(peer.tab()->highlighted());
  EXPECT_TRUE(near(card().pixelColor(kTopEdge), over(srgb(1, 1, 1, 0.4), tint), 4));
}

TEST_F(ShelfLookTest, CardCornersStayClear) {
  panel.view().setGlassOpacity(1);
  const QImage image = card();
  for (const QPoint corner : {QPoint(0, 0), QPoint(153, 0), QPoint(0, 197), QPoint(153, 197)}) {
    EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << ", " << corner.y();
  }
  EXPECT_EQ(image.pixelColor(kMiddle).alpha(), 255);
}

// Without a compositor the X server shows a window's pixels as they are
// stored, premultiplied, ignoring their alpha, and cuts them with the 1-bit
// window shape. So every pixel inside the shape must be painted opaque, and
// on the shape's edge it must be the card's or the tab's own colour, not
// that colour darkened towards black.
struct Fringe {
  const char* name;
  bool dark;
  qreal ratio;
  qreal reveal;
  bool dragging;  // files that may drop are over the shelf
};

void PrintTo(const Fringe& f, std::ostream* os) {
  *os << f.name;
}

class NoFringeTest : public testing::TestWithParam<Fringe> {};

double luminance(QRgb rgb) {
  return 0.2126 * qRed(rgb) + 0.7152 * qGreen(rgb) + 0.0722 * qBlue(rgb);
}

TEST_P(NoFringeTest, EveryPixelInsideTheShapeIsOpaqueAndItsEdgeIsNotDarkened) {
  const Fringe& c = GetParam();
  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer(panel.view());
  panel.setPalette(appearance(c.dark));
  panel.view().update({}, 0, {1440, 800});
  panel.view().setGlassOpacity(0.75);
  panel.view().setTranslucent(false);
  panel.resize(172, 210);
  panel.show();
  QApplication::processEvents();
  if (c.dragging) peer.showDropHighlight(true);
  panel.view().updateReveal(c.reveal);

  QImage image((QSizeF(panel.size()) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(c.ratio);
  image.fill(Qt::transparent);
  const QRegion shape = panel.mask();
  ASSERT_FALSE(shape.isEmpty());
  // A masked widget renders its mask only, with the mask's corner at the offset.
  panel.render(&image, shape.boundingRect().topLeft(), shape, QWidget::DrawChildren);

  // The darkest colour the card or the tab shows anywhere of its own: the
  // tint, the bottom of the tab's gradient, the blue of a drop.
  const QColor tint = srgb(c.dark ? 0.17 : 0.75, c.dark ? 0.18 : 0.75, c.dark ? 0.25 : 0.87);
  const QColor tabBottom = srgb(c.dark ? 0.16 : 0.68, c.dark ? 0.17 : 0.69, c.dark ? 0.24 : 0.80);
  double darkest = std::min(luminance(tint.rgb()), luminance(tabBottom.rgb()));
  if (c.dragging) darkest = std::min(darkest, luminance(QColor(0, 122, 255).rgb()));

  int clear = 0, darkened = 0, edge = 0;
  QString first;
  const int r = static_cast<int>(c.ratio);
  for (const QRect& rect : shape) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const bool onEdge = !shape.contains(QPoint(x - 1, y)) ||
                            !shape.contains(QPoint(x + 1, y)) ||
                            !shape.contains(QPoint(x, y - 1)) || !shape.contains(QPoint(x, y + 1));
        for (int dy = 0; dy < r; ++dy) {
          for (int dx = 0; dx < r; ++dx) {
            const QRgb px = image.pixel(x * r + dx, y * r + dy);
            if (qAlpha(px) != 255) {
              if (!clear++)
                first = QStringLiteral("(%1, %2) alpha %3").arg(x).arg(y).arg(qAlpha(px));
            } else if (onEdge && luminance(px) < darkest - 6) {
              if (!darkened++ && first.isEmpty())
                first = QStringLiteral("(%1, %2) luminance %3").arg(x).arg(y).arg(luminance(px));
            }
            edge += onEdge;
          }
        }
      }
    }
  }
  EXPECT_GT(edge, 100);
  EXPECT_EQ(clear, 0) << "pixels inside the shape left partly clear, first " << first.toStdString();
  EXPECT_EQ(darkened, 0) << "edge pixels darker than the shelf's own colours, first "
                         << first.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , NoFringeTest,
    testing::Values(
        Fringe{"ClosedLight", false, 1, 0, false}, Fringe{"ClosedDark", true, 1, 0, false},
        Fringe{"ClosedLight2x", false, 2, 0, false}, Fringe{"ClosedDark2x", true, 2, 0, false},
        Fringe{"SlidingLight", false, 1, 0.3, false}, Fringe{"SlidingDark2x", true, 2, 0.3, false},
        Fringe{"OpenLight", false, 1, 1, false}, Fringe{"OpenDark", true, 1, 1, false},
        Fringe{"OpenLight2x", false, 2, 1, false}, Fringe{"OpenDark2x", true, 2, 1, false},
        Fringe{"DropOnTheClosedTabLight", false, 1, 0, true},
        Fringe{"DropOnTheOpenCardDark", true, 1, 1, true},
        Fringe{"DropOnTheOpenCardLight2x", false, 2, 1, true}),
    [](const testing::TestParamInfo<Fringe>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel
