/*
 * Checks drawn symbols, their tinting, dark or light palettes, label colours and the flipping of
 * rectangles, by rendering in memory and reading pixels or palettes back. No reference images are
 * needed: the symbol tests reduce a pixmap to sums of opacity through coverageOf and compare those
 * sums or test their sign. The palette and label tests build their colours with paletteOf, so
 * results don't hang on the desktop's theme. Labels are tested both alone and under a parent whose
 * palette changes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cmath>

#include "look/geometry.h"
#include "look/look.h"

namespace tessel {
namespace {

struct Coverage {
  double alpha = 0;          // summed opacity of all pixels
  bool onlyTemplate = true;  // every painted pixel is black
  double topHalfAlpha = 0;
};

// Converts to unpremultiplied ARGB first, so a half-transparent edge pixel still reports its true
// colour. Fully transparent pixels are left out of the black test, since their colour is never
// seen. With an odd height the middle row counts towards the lower half.
Coverage coverageOf(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  Coverage c;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor px = image.pixelColor(x, y);
      c.alpha += px.alphaF();
      if (y < image.height() / 2) c.topHalfAlpha += px.alphaF();
      if (px.alpha() > 0 && (px.red() | px.green() | px.blue()) != 0) c.onlyTemplate = false;
    }
  }
  return c;
}

TEST(Symbol, UnknownNamesHaveNoImage) {
  // Near misses of known names: a longer one, one differing only in case, and one that is the
  // start of "square.3.layers.3d". Lookup must match the whole name exactly.
  for (const char* name :
       {"", "trash", "xmark.circle", "Xmark", "chevron.left", "square.3.layers"}) {
    EXPECT_FALSE(symbol(QString::fromLatin1(name), 16).has_value()) << name;
  }
}

TEST(Symbol, KnownNamesAreBlackTemplatesAtTheirDeviceSize) {
  struct Case {
    qreal size;
    qreal ratio;
    int pixels;
  };
  for (const char* name : {"square.3.layers.3d", "xmark", "chevron.up", "chevron.down"}) {
    // The pixel side is size times ratio, rounded up: 13 at 1.25 is 16.25, so 17 pixels.
    for (const Case& c :
         {Case{16, 1, 16}, Case{10, 2, 20}, Case{10, 1.5, 15}, Case{13, 1.25, 17}}) {
      const auto image = symbol(QString::fromLatin1(name), c.size, QFont::Normal, c.ratio);
      ASSERT_TRUE(image.has_value()) << name;
      EXPECT_EQ(image->size(), QSize(c.pixels, c.pixels)) << name << " " << c.ratio;
      EXPECT_DOUBLE_EQ(image->devicePixelRatio(), c.ratio);
      const Coverage coverage = coverageOf(*image);
      EXPECT_GT(coverage.alpha, 0) << name;
      EXPECT_TRUE(coverage.onlyTemplate) << name;
    }
  }
}

TEST(Symbol, WithoutRatioUsesThePrimaryScreens) {
  const auto image = symbol(QStringLiteral("xmark"), 12);
  ASSERT_TRUE(image.has_value());
  EXPECT_DOUBLE_EQ(image->devicePixelRatio(), qApp->devicePixelRatio());
}

TEST(Symbol, HeavierWeightsDrawHeavierStrokes) {
  // Size and ratio stay the same across the weights, so a larger opacity sum can only come from
  // more ink.
  for (const char* name : {"square.3.layers.3d", "xmark", "chevron.up"}) {
    const double light = coverageOf(*symbol(QString::fromLatin1(name), 20, QFont::Light, 2)).alpha;
    const double regular =
        coverageOf(*symbol(QString::fromLatin1(name), 20, QFont::Normal, 2)).alpha;
    const double bold = coverageOf(*symbol(QString::fromLatin1(name), 20, QFont::Bold, 2)).alpha;
    EXPECT_LT(light, regular) << name;
    EXPECT_LT(regular, bold) << name;
  }
}

TEST(Symbol, ChevronsPointTheirWay) {
  // An upward chevron has its tip, and so less ink, in the upper half.
  const Coverage up = coverageOf(*symbol(QStringLiteral("chevron.up"), 20, QFont::Normal, 2));
  const Coverage down = coverageOf(*symbol(QStringLiteral("chevron.down"), 20, QFont::Normal, 2));
  // Subtracting the top half from the total leaves the ink of the lower half.
  EXPECT_LT(up.topHalfAlpha, up.alpha - up.topHalfAlpha);
  EXPECT_GT(down.topHalfAlpha, down.alpha - down.topHalfAlpha);
}

TEST(Tinted, PaintsTheColourAndKeepsCoverageAndRatio) {
  const QPixmap glyph = *symbol(QStringLiteral("xmark"), 10, QFont::DemiBold, 2);
  const QColor tint(200, 40, 10, 255);
  const QPixmap out = tinted(glyph, tint);
  EXPECT_EQ(out.size(), glyph.size());
  EXPECT_DOUBLE_EQ(out.devicePixelRatio(), 2);
  const QImage before = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage after = out.toImage().convertToFormat(QImage::Format_ARGB32);
  int painted = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const QColor a = after.pixelColor(x, y);
      // One level of slack allows for rounding when colours are multiplied by alpha and back.
      EXPECT_NEAR(a.alpha(), before.pixelColor(x, y).alpha(), 1);
      // The exact colour is compared only where the pixel is opaque, as that rounding can shift
      // the channels of translucent ones.
      if (a.alpha() == 255) {
        ++painted;
        EXPECT_EQ(a.rgb(), tint.rgb());
      }
    }
  }
  // Without an opaque pixel the colour check above would pass without having run.
  EXPECT_GT(painted, 0);
}

QPalette paletteOf(QColor window, QColor text) {
  QPalette p;
  // Filling all three groups makes the colours the same whether a widget is active, inactive or
  // disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::WindowText, text);
  }
  return p;
}

TEST(UsesDarkAppearance, ComparesWindowAndTextLightness) {
  struct Case {
    QColor window, text;
    bool dark;
  };
  // The last two pairs are coloured rather than grey: yellow on navy counts as dark, deep red on
  // cream as light.
  for (const Case& c : {Case{QColor(30, 30, 30), QColor(235, 235, 235), true},
                        Case{QColor(240, 240, 240), QColor(20, 20, 20), false},
                        Case{QColor(0, 0, 128), QColor(255, 255, 0), true},
                        Case{QColor(255, 255, 200), QColor(60, 0, 0), false}}) {
    EXPECT_EQ(usesDarkAppearance(paletteOf(c.window, c.text)), c.dark)
        << c.window.name().toStdString();
  }
}

TEST(Label, HasTheFontAndSizeAsked) {
  // The label has no parent here, so the test must delete it.
  std::unique_ptr<QLabel> made(label(QStringLiteral("Shelf"), 13, QFont::Medium, TextColor::ink));
  EXPECT_EQ(made->text(), QStringLiteral("Shelf"));
  EXPECT_EQ(made->font().pixelSize(), 13);
  EXPECT_EQ(made->font().weight(), QFont::Medium);
  EXPECT_EQ(made->font().family(), QApplication::font().family());
}

// The colour a label paints its text in.
QColor textOf(const QLabel& label) {
  // Asks for the label's own role, so the answer holds even if it doesn't paint with WindowText.
  return label.palette().color(label.foregroundRole());
}

TEST(Label, TextColourFollowsItsParentsPalette) {
  const QPalette light = paletteOf(QColor(240, 240, 240), QColor(20, 20, 20));
  const QPalette dark = paletteOf(QColor(30, 30, 30), QColor(230, 230, 230));
  QWidget parent;
  parent.setPalette(light);
  QLabel* ink = label(QStringLiteral("a"), 13, QFont::Normal, TextColor::ink);
  QLabel* muted = label(QStringLiteral("b"), 11, QFont::Normal, TextColor::mutedInk);
  // From here the parent owns both labels and deletes them when it goes out of scope.
  ink->setParent(&parent);
  muted->setParent(&parent);

  // Returning to light shows that the labels follow every change, not just the first.
  for (const QPalette& p : {light, dark, light}) {
    parent.setPalette(p);
    QColor expectedMuted = p.color(QPalette::WindowText);
    expectedMuted.setAlphaF(kMutedInkAlpha);
    EXPECT_EQ(textOf(*ink), p.color(QPalette::WindowText));
    // rgb() ignores alpha, so opacity is checked separately, with a tolerance for its rounding.
    EXPECT_EQ(textOf(*muted).rgb(), expectedMuted.rgb());
    EXPECT_NEAR(textOf(*muted).alphaF(), kMutedInkAlpha, 0.01);
    EXPECT_EQ(textColor(TextColor::mutedInk, p).rgba(), expectedMuted.rgba());
  }
}

TEST(Flipped, ConvertsBetweenBottomUpAndTopDown) {
  struct Case {
    QRectF bottomUp;
    qreal parentHeight;
    QRectF topDown;
  };
  // Only y changes, to parent height minus y minus height: 104 - 34 - 61 = 9 in the first case.
  for (const Case& c :
       {Case{{42, 34, 64, 61}, 104, {42, 9, 64, 61}}, Case{{6, 8, 136, 21}, 104, {6, 75, 136, 21}},
        Case{{0, 0, 10, 10}, 10, {0, 0, 10, 10}}, Case{{1.5, 0, 2, 3}, 20, {1.5, 17, 2, 3}}}) {
    EXPECT_EQ(flipped(c.bottomUp, c.parentHeight), c.topDown);
    // The same formula undoes itself: 104 - 9 - 61 = 34.
    EXPECT_EQ(flipped(c.topDown, c.parentHeight), c.bottomUp);
  }
}

}  // namespace
}  // namespace tessel
