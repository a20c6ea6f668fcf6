/*
 * Checks the look helpers by what they produce: glyph pixmaps are turned into images and measured
 * pixel by pixel, while labels and dark mode are judged through palettes built here. Ink is
 * compared only between renderings, as summed opacity, so no reference pictures are needed. The
 * tests share no mutable state and can run in any order, but pixmaps and widgets need the
 * application object to exist first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cmath>

#include "look/look.h"

namespace tessel {
namespace {

struct Coverage {
  double alpha = 0;          // summed opacity of all pixels
  bool onlyTemplate = true;  // every painted pixel is black
  // Sums rows above height / 2, rounded down, so in an image 17 pixels high rows 0 to 7 count and
  // the middle row 8 does not.
  double topHalfAlpha = 0;
};

Coverage coverageOf(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  Coverage c;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor px = image.pixelColor(x, y);
      c.alpha += px.alphaF();
      if (y < image.height() / 2) c.topHalfAlpha += px.alphaF();
      // Transparent pixels are skipped because their stored colour is invisible. The OR is zero
      // only when red, green and blue are all zero.
      if (px.alpha() > 0 && (px.red() | px.green() | px.blue()) != 0) c.onlyTemplate = false;
    }
  }
  return c;
}

// The loops below cover only what is listed here, so a new glyph must be added to be tested.
constexpr Glyph kGlyphs[] = {Glyph::shelf, Glyph::close, Glyph::up, Glyph::down};

TEST(Symbol, NoImageForASizeThatIsNotPositive) {
  for (const Glyph glyph : kGlyphs) {
    // NaN compares false with everything, so a plain `size <= 0` guard would let it through.
    for (const qreal size : {0.0, -4.0, qQNaN()}) {
      EXPECT_FALSE(symbol(glyph, size).has_value()) << int(glyph) << " at " << size;
    }
  }
}

TEST(Symbol, EveryGlyphIsABlackTemplateAtItsDeviceSize) {
  struct Case {
    qreal size;
    qreal ratio;
    int pixels;
  };
  for (const Glyph glyph : kGlyphs) {
    // The pixel side is size times ratio, rounded up: 13 * 1.25 = 16.25 gives 17, where rounding
    // to nearest would give 16.
    for (const Case& c :
         {Case{16, 1, 16}, Case{10, 2, 20}, Case{10, 1.5, 15}, Case{13, 1.25, 17}}) {
      const auto image = symbol(glyph, c.size, QFont::Normal, c.ratio);
      ASSERT_TRUE(image.has_value()) << int(glyph);
      EXPECT_EQ(image->size(), QSize(c.pixels, c.pixels)) << int(glyph) << " " << c.ratio;
      EXPECT_DOUBLE_EQ(image->devicePixelRatio(), c.ratio);
      const Coverage coverage = coverageOf(*image);
      EXPECT_GT(coverage.alpha, 0) << int(glyph);
      EXPECT_TRUE(coverage.onlyTemplate) << int(glyph);
    }
  }
}

TEST(Symbol, GlyphsDiffer) {
  for (const Glyph a : kGlyphs) {
    for (const Glyph b : kGlyphs) {
      if (a == b) continue;
      EXPECT_NE(symbol(a, 16, QFont::Normal, 1)->toImage(),
                symbol(b, 16, QFont::Normal, 1)->toImage())
          << int(a) << " and " << int(b);
    }
  }
}

TEST(Symbol, WithoutRatioUsesThePrimaryScreens) {
  const auto image = symbol(Glyph::close, 12);
  ASSERT_TRUE(image.has_value());
  EXPECT_DOUBLE_EQ(image->devicePixelRatio(), qApp->devicePixelRatio());
}

TEST(Symbol, HeavierWeightsDrawHeavierStrokes) {
  for (const Glyph glyph : {Glyph::shelf, Glyph::close, Glyph::up}) {
    // Size and ratio stay fixed so that only the weight can change the sum. The strict comparisons
    // below also fail if two weights render alike.
    const double light = coverageOf(*symbol(glyph, 20, QFont::Light, 2)).alpha;
    const double regular = coverageOf(*symbol(glyph, 20, QFont::Normal, 2)).alpha;
    const double bold = coverageOf(*symbol(glyph, 20, QFont::Bold, 2)).alpha;
    EXPECT_LT(light, regular) << int(glyph);
    EXPECT_LT(regular, bold) << int(glyph);
  }
}

TEST(Symbol, ChevronsPointTheirWay) {
  // An upward chevron has its tip, and so less ink, in the upper half.
  const Coverage up = coverageOf(*symbol(Glyph::up, 20, QFont::Normal, 2));
  const Coverage down = coverageOf(*symbol(Glyph::down, 20, QFont::Normal, 2));
  // Total minus top half is the ink of the lower half.
  EXPECT_LT(up.topHalfAlpha, up.alpha - up.topHalfAlpha);
  EXPECT_GT(down.topHalfAlpha, down.alpha - down.topHalfAlpha);
}

TEST(Tinted, PaintsTheColourAndKeepsCoverageAndRatio) {
  const QPixmap glyph = *symbol(Glyph::close, 10, QFont::DemiBold, 2);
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
      // One step of tolerance leaves room for rounding when the colour is composed.
      EXPECT_NEAR(a.alpha(), before.pixelColor(x, y).alpha(), 1);
      // Only opaque pixels can match the tint exactly. With premultiplied storage, red 200 at
      // alpha 3 is kept as 2 and reads back as 170.
      if (a.alpha() == 255) {
        ++painted;
        EXPECT_EQ(a.rgb(), tint.rgb());
      }
    }
  }
  // Without an opaque pixel the colour check above would pass without having compared anything.
  EXPECT_GT(painted, 0);
}

QPalette paletteOf(QColor window, QColor text) {
  QPalette p;
  // Filling the three groups makes lookups independent of whether a widget is active, inactive or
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
  // Dark means the text is lighter than the window. The coloured pairs show that this holds beyond
  // greys: in HSL, the blue window has lightness 64 and the yellow text about 128.
  for (const Case& c : {Case{QColor(30, 30, 30), QColor(235, 235, 235), true},
                        Case{QColor(240, 240, 240), QColor(20, 20, 20), false},
                        Case{QColor(0, 0, 128), QColor(255, 255, 0), true},
                        Case{QColor(255, 255, 200), QColor(60, 0, 0), false}}) {
    EXPECT_EQ(usesDarkAppearance(paletteOf(c.window, c.text)), c.dark)
        << c.window.name().toStdString();
  }
}

TEST(Label, HasTheFontAndSizeAsked) {
  std::unique_ptr<QLabel> made(label(QStringLiteral("Shelf"), 13, QFont::Medium, TextColor::ink));
  EXPECT_EQ(made->text(), QStringLiteral("Shelf"));
  EXPECT_EQ(made->font().pixelSize(), 13);
  EXPECT_EQ(made->font().weight(), QFont::Medium);
  EXPECT_EQ(made->font().family(), QApplication::font().family());
}

// The colour a label paints its text in.
QColor textOf(const QLabel& label) {
  // Asks for the label's own role, so the result stays right if a label paints with a role other
  // than WindowText.
  return label.palette().color(label.foregroundRole());
}

TEST(Label, TextColourFollowsItsParentsPalette) {
  const QPalette light = paletteOf(QColor(240, 240, 240), QColor(20, 20, 20));
  const QPalette dark = paletteOf(QColor(30, 30, 30), QColor(230, 230, 230));
  QWidget parent;
  parent.setPalette(light);
  QLabel* ink = label(QStringLiteral("a"), 13, QFont::Normal, TextColor::ink);
  QLabel* muted = label(QStringLiteral("b"), 11, QFont::Normal, TextColor::mutedInk);
  // From here the parent owns both labels and deletes them, so they must not be deleted
  // separately.
  ink->setParent(&parent);
  muted->setParent(&parent);

  // Returning to light shows that a label does not stay stuck on the colours of an earlier
  // palette.
  for (const QPalette& p : {light, dark, light}) {
    parent.setPalette(p);
    QColor expectedMuted = p.color(QPalette::WindowText);
    expectedMuted.setAlphaF(kMutedInkAlpha);
    EXPECT_EQ(textOf(*ink), p.color(QPalette::WindowText));
    // rgb() leaves the alpha out, so the hue is compared exactly here and the opacity with a
    // tolerance on the next line.
    EXPECT_EQ(textOf(*muted).rgb(), expectedMuted.rgb());
    EXPECT_NEAR(textOf(*muted).alphaF(), kMutedInkAlpha, 0.01);
    EXPECT_EQ(textColor(TextColor::mutedInk, p).rgba(), expectedMuted.rgba());
  }
}

}  // namespace
}  // namespace tessel
