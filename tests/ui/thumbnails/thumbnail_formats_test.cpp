// Thumbnails of images stored in the less common pixel formats (palettes of
// 1, 2 and 8 bits, grey, grey with alpha, CMYK) against a reference render:
// the same picture made directly in full colour and scaled smoothly. The PNG
// files are written byte by byte here, so each is exactly the format it
// claims to be, whatever Qt's own writer would choose.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "tests/ui/thumbnails/tile_test_support.h"
#include "thumbnails/thumbnails.h"
#include "thumbnails/thumbnails_detail.h"

namespace tessel {
namespace {

constexpr int kSide = 300;

quint32 crc32(const QByteArray& data) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  quint32 c = 0xFFFFFFFFu;
  for (const char byte : data) c = table[(c ^ static_cast<quint8>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian32(quint32 v) {
  QByteArray out(4, '\0');
  qToBigEndian(v, out.data());
  return out;
}

QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  return bigEndian32(static_cast<quint32>(data.size())) + body + bigEndian32(crc32(body));
}

// What one pixel of a fixture holds, in the file's own terms: a palette
// index, a grey level, or grey and alpha.
struct Sample {
  int value = 0;
  int alpha = 0;
};

// A PNG of `colourType` (0 grey, 3 palette, 4 grey and alpha) at `depth`
// bits per sample, its pixels from `sample`.
QByteArray png(int colourType, int depth, const std::function<Sample(int, int)>& sample,
               const std::vector<QRgb>& palette = {}) {
  QByteArray header = bigEndian32(kSide) + bigEndian32(kSide);
  header += char(depth);
  header += char(colourType);
  header += QByteArray(3, '\0');  // deflate, adaptive filtering, no interlace
  QByteArray raw;
  for (int y = 0; y < kSide; ++y) {
    raw += '\0';  // no filter
    if (depth < 8) {
      quint8 byte = 0;
      int used = 0;
      for (int x = 0; x < kSide; ++x) {
        byte = static_cast<quint8>((byte << depth) | sample(x, y).value);
        used += depth;
        if (used == 8) {
          raw += char(byte);
          byte = 0;
          used = 0;
        }
      }
      if (used) raw += char(byte << (8 - used));
      continue;
    }
    for (int x = 0; x < kSide; ++x) {
      const Sample s = sample(x, y);
      const auto put = [&](int v) {
        if (depth == 16) raw += char(v >> 8);
        raw += char(v & 0xFF);
      };
      put(s.value);
      if (colourType == 4) put(s.alpha);
    }
  }
  QByteArray file("\x89PNG\r\n\x1a\n", 8);
  file += chunk("IHDR", header);
  if (colourType == 3) {
    QByteArray plte, trns;
    bool translucent = false;
    for (const QRgb c : palette) {
      plte += char(qRed(c));
      plte += char(qGreen(c));
      plte += char(qBlue(c));
      trns += char(qAlpha(c));
      translucent = translucent || qAlpha(c) != 255;
    }
    file += chunk("PLTE", plte);
    if (translucent) file += chunk("tRNS", trns);
  }
  file += chunk("IDAT", qCompress(raw).mid(4));  // qCompress puts the length first
  file += chunk("IEND", {});
  return file;
}

// The pictures, the same shapes in every format: a disc and a bar on a
// ground, with gradients where the format has the levels for them.
bool inDisc(int x, int y) {
  return (x - 170) * (x - 170) + (y - 150) * (y - 150) < 100 * 100;
}
bool inBar(int x, int) {
  return x >= 20 && x < 80;
}

struct Fixture {
  const char* name;
  QByteArray (*file)();
  QImage (*reference)();
};

void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

// The picture as the file means it, made in full colour.
QImage pictureOf(const std::function<QRgb(int, int)>& colour) {
  QImage image(kSide, kSide, QImage::Format_ARGB32);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) image.setPixel(x, y, colour(x, y));
  }
  return image;
}

const std::vector<QRgb> kRedOnly{qRgb(220, 20, 30)};
const std::vector<QRgb> kRedWhite{qRgb(220, 20, 30), qRgb(255, 255, 255)};
const std::vector<QRgb> kFour{qRgb(220, 20, 30), qRgb(20, 160, 60), qRgb(30, 60, 200),
                              qRgb(250, 250, 240)};

int twoColours(int x, int y) {
  return inDisc(x, y) || inBar(x, y) ? 0 : 1;
}
int fourColours(int x, int y) {
  if (inBar(x, y)) return 2;
  if (inDisc(x, y)) return 0;
  return y < 80 ? 1 : 3;
}

std::vector<QRgb> ramp(bool translucent) {
  std::vector<QRgb> colours;
  for (int i = 0; i < 200; ++i) {
    colours.push_back(qRgba(255 - i, 40 + i / 2, i, translucent ? 55 + i : 255));
  }
  colours.push_back(qRgba(220, 20, 30, 255));  // the disc, index 200
  return colours;
}
int rampIndex(int x, int y) {
  return inDisc(x, y) ? 200 : (x + y) * 199 / (2 * (kSide - 1));
}

int greyLevel(int x, int y) {
  return inDisc(x, y) ? 70 : 255 * y / (kSide - 1);
}
int greyAlpha(int x, int) {
  return 40 + 215 * x / (kSide - 1);
}

const Fixture kFixtures[] = {
    {"OneColourPalette1Bit",
     [] {
       return png(
           3, 1,
           [](int, int) {
             return Sample{0, 0};
           },
           kRedOnly);
     },
     [] { return pictureOf([](int, int) { return kRedOnly[0]; }); }},
    {"Palette1Bit",
     [] {
       return png(
           3, 1,
           [](int x, int y) {
             return Sample{twoColours(x, y), 0};
           },
           kRedWhite);
     },
     [] { return pictureOf([](int x, int y) { return kRedWhite[twoColours(x, y)]; }); }},
    {"Palette2Bit",
     [] {
       return png(
           3, 2,
           [](int x, int y) {
             return Sample{fourColours(x, y), 0};
           },
           kFour);
     },
     [] { return pictureOf([](int x, int y) { return kFour[fourColours(x, y)]; }); }},
    {"Palette8Bit",
     [] {
       return png(
           3, 8,
           [](int x, int y) {
             return Sample{rampIndex(x, y), 0};
           },
           ramp(false));
     },
     [] { return pictureOf([](int x, int y) { return ramp(false)[rampIndex(x, y)]; }); }},
    {"Palette8BitTranslucent",
     [] {
       return png(
           3, 8,
           [](int x, int y) {
             return Sample{rampIndex(x, y), 0};
           },
           ramp(true));
     },
     [] { return pictureOf([](int x, int y) { return ramp(true)[rampIndex(x, y)]; }); }},
    {"Grey1Bit",
     [] { return png(0, 1, [](int x, int y) {
            return Sample{1 - twoColours(x, y), 0};
          }); },
     [] {
       return pictureOf(
           [](int x, int y) { return twoColours(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255); });
     }},
    {"Grey8Bit", [] { return png(0, 8, [](int x, int y) {
                        return Sample{greyLevel(x, y), 0};
                      }); },
     [] {
       return pictureOf([](int x, int y) {
         const int g = greyLevel(x, y);
         return qRgb(g, g, g);
       });
     }},
    {"GreyAlpha8Bit",
     [] {
       return png(4, 8, [](int x, int y) { return Sample{greyLevel(x, y), greyAlpha(x, y)}; });
     },
     [] {
       return pictureOf([](int x, int y) {
         const int g = greyLevel(x, y);
         return qRgba(g, g, g, greyAlpha(x, y));
       });
     }},
    {"GreyAlpha16Bit",
     [] {
       return png(4, 16, [](int x, int y) {
         return Sample{greyLevel(x, y) * 257, greyAlpha(x, y) * 257};
       });
     },
     [] {
       return pictureOf([](int x, int y) {
         const int g = greyLevel(x, y);
         return qRgba(g, g, g, greyAlpha(x, y));
       });
     }},
};

// Both images over the same mid grey, compared channel by channel.
struct Difference {
  double mean = 0;      // levels of 255
  double farShare = 0;  // share of pixels off by more than 32 levels
};

Difference difference(const QImage& a, const QImage& b) {
  const auto flatten = [](const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB32);
    out.setDevicePixelRatio(1);
    out.fill(QColor(128, 128, 128));
    QImage plain = image;
    plain.setDevicePixelRatio(1);
    QPainter(&out).drawImage(0, 0, plain);
    return out;
  };
  const QImage fa = flatten(a), fb = flatten(b);
  double total = 0;
  int far = 0;
  for (int y = 0; y < fa.height(); ++y) {
    for (int x = 0; x < fa.width(); ++x) {
      const QRgb p = fa.pixel(x, y), q = fb.pixel(x, y);
      const int d[] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))};
      total += d[0] + d[1] + d[2];
      far += std::max({d[0], d[1], d[2]}) > 32;
    }
  }
  const double pixels = double(fa.width()) * fa.height();
  return {total / (3 * pixels), far / pixels};
}

::testing::AssertionResult faithful(const QImage& thumbnail, const QImage& reference,
                                    const char* what) {
  if (thumbnail.isNull()) return ::testing::AssertionFailure() << "no " << what;
  const QImage expected =
      reference.scaled(thumbnail.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const Difference d = difference(thumbnail, expected);
  // Smooth scalers differ a little along hard edges (the tile's picture is
  // scaled twice: to the cache's size, then to the tile's), never overall.
  if (d.mean <= 3 && d.farShare <= 0.04) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the " << what << " is off by " << d.mean << " levels on average, " << 100 * d.farShare
         << " % of its pixels by more than 32";
}

class ThumbnailFormatsTest : public ::testing::TestWithParam<Fixture> {
 protected:
  // The thumbnail a tile gets (64 × 61 logical pixels at 2x) and the one the shared
  // cache keeps afterwards.
  std::pair<QImage, QImage> thumbnailsOf(const QString& path) {
    std::optional<QImage> delivered;
    auto request = service_.request(testing::localPath(path), QSizeF(64, 61), 2,
                                    [&](const QImage& image) { delivered = image; });
    EXPECT_TRUE(service_.waitForIdle(10000));
    QCoreApplication::processEvents();
    const QString cached =
        detail::thumbnailCachePath(root(), 128, QUrl::fromLocalFile(path).toEncoded());
    return {delivered.value_or(QImage()), QImage(cached)};
  }

  QString root() const { return cache_.path() + "/thumbnails"; }
  QString file(const QString& name) const { return files_.path() + "/" + name; }

  QTemporaryDir cache_;
  QTemporaryDir files_;
  ThumbnailService service_{root(), 2};
};

TEST_P(ThumbnailFormatsTest, TheTileAndTheSharedCacheGetAFaithfulPicture) {
  const Fixture& fixture = GetParam();
  const QString path =
      tessel::testing::writeFile(file(QString(fixture.name) + ".png"), fixture.file());
  ASSERT_FALSE(path.isEmpty());
  const QImage reference = fixture.reference();
  // The file decodes to the picture meant, at full size.
  ASSERT_TRUE(faithful(QImage(path), reference, "full-size decode"));

  const auto [delivered, cached] = thumbnailsOf(path);
  EXPECT_EQ(delivered.size(), QSize(122, 122));
  EXPECT_TRUE(faithful(delivered, reference, "tile's thumbnail"));
  EXPECT_EQ(cached.size(), QSize(128, 128));
  EXPECT_TRUE(faithful(cached, reference, "cached thumbnail"));
}

INSTANTIATE_TEST_SUITE_P(, ThumbnailFormatsTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// Earlier Tessels wrote the noise of a palette image into the shared cache,
// where it would stay until the file changed. What they wrote is not
// trusted: it is made anew and replaced, for file managers too.
class CachedThumbnailsTest : public ThumbnailFormatsTest {
 protected:
  // A thumbnail of `path` in the cache, as `software` wrote it.
  void storeCached(const QString& path, const QImage& picture, const QString& software) {
    QImage image = picture;
    image.setText("Thumb::URI", QUrl::fromLocalFile(path).toEncoded());
    image.setText("Thumb::MTime",
                  QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    image.setText("Software", software);
    const QString cached =
        detail::thumbnailCachePath(root(), 128, QUrl::fromLocalFile(path).toEncoded());
    QDir().mkpath(QFileInfo(cached).absolutePath());
    ASSERT_TRUE(image.save(cached, "png"));
  }
};

TEST_F(CachedThumbnailsTest, NoiseAnEarlierTesselCachedIsMadeAnew) {
  const QString path = tessel::testing::writeFile(file("drawing.png"), kFixtures[1].file());
  // What the scaling in the image's own format left in the cache: noise.
  QImage noise(128, 128, QImage::Format_RGB32);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x)
      noise.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  }
  storeCached(path, noise, "Tessel");
  const auto [delivered, cached] = thumbnailsOf(path);
  EXPECT_EQ(service_.stats().decoded, 1);
  EXPECT_TRUE(faithful(delivered, kFixtures[1].reference(), "tile's thumbnail"));
  EXPECT_TRUE(faithful(cached, kFixtures[1].reference(), "cached thumbnail"));
  // What this Tessel writes it trusts again.
  ThumbnailService again(root(), 1);
  std::optional<QImage> second;
  auto request = again.request(testing::localPath(path), QSizeF(64, 61), 2,
                               [&](const QImage& i) { second = i; });
  ASSERT_TRUE(again.waitForIdle(10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(again.stats().cacheHits, 1);
  EXPECT_EQ(again.stats().decoded, 0);
  EXPECT_TRUE(second && faithful(*second, kFixtures[1].reference(), "thumbnail from the cache"));
}

TEST_F(CachedThumbnailsTest, AnotherProgramsThumbnailIsStillServed) {
  const QString path = tessel::testing::writeFile(file("drawing.png"), kFixtures[1].file());
  storeCached(path, kFixtures[1].reference().scaled(128, 128), "GNOME::ThumbnailFactory");
  const auto [delivered, cached] = thumbnailsOf(path);
  EXPECT_EQ(service_.stats().cacheHits, 1);
  EXPECT_EQ(service_.stats().decoded, 0);
  EXPECT_TRUE(faithful(delivered, kFixtures[1].reference(), "tile's thumbnail"));
}

// A CMYK JPEG (print work saved for the screen) as ImageMagick writes it,
// against ImageMagick's own conversion of that file to sRGB.
TEST(ThumbnailCmyk, ACmykJpegGetsAFaithfulPicture) {
  QTemporaryDir dir, cache;
  const QString source = dir.filePath("source.png");
  ASSERT_TRUE(pictureOf([](int x, int y) {
                return inDisc(x, y) ? qRgb(220, 20, 30)
                                    : qRgb(255 - 200 * y / kSide, 200, 60 + x / 2);
              }).save(source));
  const QString jpeg = dir.filePath("print.jpg");
  const QString reference = dir.filePath("reference.png");
  ASSERT_EQ(QProcess::execute("convert", {source, "-colorspace", "CMYK", "-quality", "95", jpeg}),
            0);
  QProcess identify;
  identify.start("identify", {"-format", "%[colorspace]", jpeg});
  ASSERT_TRUE(identify.waitForFinished());
  ASSERT_EQ(identify.readAllStandardOutput(), "CMYK");
  ASSERT_EQ(QProcess::execute("convert", {jpeg, "-colorspace", "sRGB", reference}), 0);

  ThumbnailService service(cache.filePath("thumbnails"), 1);
  std::optional<QImage> delivered;
  auto request = service.request(testing::localPath(jpeg), QSizeF(64, 61), 2,
                                 [&](const QImage& i) { delivered = i; });
  ASSERT_TRUE(service.waitForIdle(10000));
  QCoreApplication::processEvents();
  ASSERT_TRUE(delivered.has_value());
  EXPECT_TRUE(faithful(*delivered, QImage(reference), "tile's thumbnail"));
  const QImage cached(detail::thumbnailCachePath(cache.filePath("thumbnails"), 128,
                                                 QUrl::fromLocalFile(jpeg).toEncoded()));
  EXPECT_TRUE(faithful(cached, QImage(reference), "cached thumbnail"));
}

}  // namespace
}  // namespace tessel
