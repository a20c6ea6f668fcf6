// The icon that reads its pictures when asked gives what a QIcon holding
// them all gives, at its own sizes and at any other, and lets them go.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include "app/application_icon.h"

namespace tessel {
namespace {

QImage argb(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(ApplicationIcon, GivesThePicturesOfAPlainIcon) {
  const QIcon lazy = applicationIcon();
  const QIcon plain = decodedApplicationIcon();
  ASSERT_FALSE(lazy.isNull());
  EXPECT_EQ(lazy.availableSizes(), plain.availableSizes());
  ASSERT_EQ(plain.availableSizes().size(), 4);

  struct Case {
    int side;
    qreal scale;
    QIcon::Mode mode;
  };
  // Its own sizes (what windows hand to the X server), the card's emblem at
  // 1x and 2x, larger than any, and the tinted modes.
  const Case cases[] = {
      {32, 1, QIcon::Normal},   {64, 1, QIcon::Normal},   {128, 1, QIcon::Normal},
      {256, 1, QIcon::Normal},  {34, 1, QIcon::Normal},   {34, 2, QIcon::Normal},
      {300, 1, QIcon::Normal},  {16, 1.5, QIcon::Normal}, {64, 1, QIcon::Disabled},
      {34, 1, QIcon::Selected}, {48, 1, QIcon::Active},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " px at " << c.scale << "x, mode " << c.mode);
    const QSize size(c.side, c.side);
    EXPECT_EQ(lazy.actualSize(size, c.mode), plain.actualSize(size, c.mode));
    const QPixmap got = lazy.pixmap(size, c.scale, c.mode);
    const QPixmap want = plain.pixmap(size, c.scale, c.mode);
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio());
    EXPECT_EQ(argb(got), argb(want));
  }
}

TEST(ApplicationIcon, PaintsAsAPlainIcon) {
  for (const QRect rect : {QRect(0, 0, 64, 64), QRect(3, 5, 40, 30), QRect(0, 0, 90, 200)}) {
    SCOPED_TRACE(testing::Message() << rect.width() << "x" << rect.height());
    QImage got(100, 210, QImage::Format_ARGB32_Premultiplied);
    QImage want = got;
    got.fill(Qt::transparent);
    want.fill(Qt::transparent);
    {
      QPainter painter(&got);
      applicationIcon().paint(&painter, rect);
    }
    {
      QPainter painter(&want);
      decodedApplicationIcon().paint(&painter, rect);
    }
    EXPECT_EQ(got, want);
  }
}

TEST(ApplicationIcon, LetsItsPicturesGoOnceTheLoopRuns) {
  // What the other tests asked for (sizes it has not got, scaled and kept
  // in the cache as a plain icon's are) goes first.
  QCoreApplication::processEvents();
  QPixmapCache::clear();
  const QIcon icon = applicationIcon();
  for (const QSize side : {QSize(256, 256), QSize(32, 32)}) {
    SCOPED_TRACE(testing::Message() << side.width() << " px");
    QPixmap picture = icon.pixmap(side);
    ASSERT_FALSE(picture.isNull());
    // Within one burst of calls the pictures are read once and shared...
    EXPECT_EQ(icon.pixmap(side).cacheKey(), picture.cacheKey());
    // ...and once the loop has run, nothing else holds them (neither the
    // icon nor the pixmap cache): the picture asked for is the only copy.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(picture.isDetached());
  }
}

}  // namespace
}  // namespace tessel
