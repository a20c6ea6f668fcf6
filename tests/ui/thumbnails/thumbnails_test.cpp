/*
 * Runs the thumbnail service against a temporary cache folder and temporary source files, and
 * checks the helpers that build cache paths, URIs, picture kinds and the cache root. A typical
 * test writes a source file, sends a request through the fixture, waits for the workers to go idle
 * and then runs the event loop, because results are posted to the main thread. What the callback
 * stored is then compared with the expected image, the files in the cache and the change in the
 * service's counters. Those counters tell a cache hit from a fresh decode, which the delivered
 * image alone can't show.
 */
#include "thumbnails/thumbnails.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <optional>

#include "thumbnails/thumbnails_detail.h"
#include "tile_test_support.h"
#include "tests/support/temporary_folder.h"

namespace tessel {
namespace {

using testing::twoColourImage;
using testing::writeFile;
using testing::writeImage;

// What one request brought back.
struct Outcome {
  // Stays empty until the callback runs, so "nothing was delivered" can be told from the delivery
  // of a null image.
  std::optional<QImage> image;
  // Written by the callback along with the image; it means nothing while image is empty.
  bool onMainThread = false;
};

// Gives each test its own cache and its own source files, so a cache entry found in a test was
// made by that same test. ask() starts a request, settle() brings it to its end and thumbnailOf()
// does both.
class ThumbnailsTest : public ::testing::Test {
 protected:
  QString root() const { return cache_.path() + "/thumbnails"; }
  QString file(const QString& name) const { return files_.path() + "/" + name; }

  // The caller must hold on to the returned request, since dropping it cancels the delivery. The
  // callback writes to outcome by reference, so outcome has to outlive the request. With a null
  // service the fixture's own is used.
  std::unique_ptr<ThumbnailRequest> ask(const QString& path, Outcome& outcome, qreal scale = 2,
                                        ThumbnailService* service = nullptr) {
    // The box is in logical pixels: at scale 2 an image may fill 128 x 122 device pixels, at scale
    // 3 it may fill 192 x 183.
    return (service ? *service : service_)
        .request(testing::localPath(path), QSizeF(64, 61), scale, [&outcome](const QImage& image) {
          EXPECT_FALSE(outcome.image.has_value()) << "delivered twice";
          outcome.image = image;
          outcome.onMainThread = QThread::currentThread() == qApp->thread();
        });
  }

  // Runs a request to its end: its result, or none once nothing is left to come.
  Outcome thumbnailOf(const QString& path, qreal scale = 2) {
    // Declared before the request so that it is destroyed after it: the callback holds a reference
    // to it.
    Outcome outcome;
    auto request = ask(path, outcome, scale);
    settle();
    return outcome;
  }

  // Both steps are needed, in this order. An idle service has finished its work, but the results
  // still wait as events on the main thread until processEvents() runs them. A failed ASSERT
  // leaves this function, not the test that called it.
  void settle() {
    ASSERT_TRUE(service_.waitForIdle(10000));
    QCoreApplication::processEvents();
  }

  // Encodes with Qt and not with detail::thumbnailUri, so the tests have an independent value to
  // compare with. It takes a QString and so can't stand for a name that is not UTF-8.
  static QByteArray uriOf(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }
  // The default bucket fits the default scale: 64 logical pixels at scale 2 are 128. Larger
  // requests need 256 here.
  QString cached(const QString& path, int bucket = 128) const {
    return detail::thumbnailCachePath(root(), bucket, uriOf(path));
  }

  QTemporaryDir cache_;
  test::TemporaryFolder files_;
  // Declared last for two reasons: root() reads cache_, which must exist by then, and the service
  // is destroyed first, before the folders its workers use are removed.
  ThumbnailService service_{root(), 2};
};

TEST_F(ThumbnailsTest, CachePathIsTheMd5OfTheUri) {
  // The freedesktop thumbnail standard's own example.
  EXPECT_EQ(detail::thumbnailCachePath("/c", 128, "file:///home/jens/photos/me.png"),
            QStringLiteral("/c/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
  // The size class changes the folder and not the hash, so one file has the same name under
  // "normal" and "large".
  EXPECT_EQ(detail::thumbnailCachePath("/c", 256, "file:///home/jens/photos/me.png"),
            QStringLiteral("/c/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
  // A failed render is remembered under our own name in "fail".
  EXPECT_EQ(detail::thumbnailFailurePath("/c", "file:///home/jens/photos/me.png"),
            QStringLiteral("/c/fail/tessel/c6ee772d9e49320e97ec29a7eb5b1697.png"));
  // Names are percent-encoded first, as other programs of the desktop do.
  EXPECT_EQ(uriOf("/tmp/a b/ü.png"), QByteArray("file:///tmp/a%20b/%C3%BC.png"));
}

// The cache key is made from the path's bytes; for text it is what QUrl
// makes, so that the desktop's other programs share the cache.
TEST_F(ThumbnailsTest, TheUriIsThePathsBytesPercentEncoded) {
  // Holds each printable ASCII character, 0x20 to 0x7e, so any difference from QUrl in what is
  // escaped and what is left alone shows up, including for "%", "#" and "?".
  std::string ascii = "/";
  for (char c = 0x20; c < 0x7f; ++c) ascii += c;
  for (const std::string& path :
       {std::string("/tmp/a b/ü.png"), ascii, std::string("/home/x/Grüße ✓ [1] #2?.jpg")}) {
    EXPECT_EQ(detail::thumbnailUri(path), uriOf(QString::fromStdString(path))) << path;
  }
  // A lone 0xE9 is not valid UTF-8. It must come out as that one byte, %E9, and not as the
  // encoding of a replacement character, which is what a detour through QString would give.
  EXPECT_EQ(detail::thumbnailUri("/tmp/caf\xe9.png"), QByteArray("file:///tmp/caf%E9.png"));
}

// A name that is not UTF-8 gets its own picture, not that of the neighbour
// whose name has U+FFFD in its place, and is cached under its own bytes.
TEST_F(ThumbnailsTest, ANameThatIsNotUtf8GetsItsOwnThumbnail) {
  // The names are made with std::filesystem, which keeps raw bytes. The pictures are written under
  // plain names first and renamed after, because the QString helpers can't express the byte 0xE9.
  const std::filesystem::path folder = testing::localPath(files_.path());
  ASSERT_FALSE(writeImage(file("red.png"), twoColourImage({64, 64}, Qt::red, Qt::red)).isEmpty());
  ASSERT_FALSE(
      writeImage(file("blue.png"), twoColourImage({64, 64}, Qt::blue, Qt::blue)).isEmpty());
  std::filesystem::rename(folder / "red.png", folder / "caf\xe9.png");
  // These three bytes are U+FFFD in UTF-8, the name that the red file's would turn into if it were
  // converted to a QString on the way. A blue result below would give that away.
  std::filesystem::rename(folder / "blue.png", folder / "caf\xef\xbf\xbd.png");
  Outcome outcome;
  auto request = service_.request(folder / "caf\xe9.png", QSizeF(64, 61), 1,
                                  [&outcome](const QImage& image) { outcome.image = image; });
  settle();
  ASSERT_TRUE(outcome.image.has_value());
  EXPECT_EQ(outcome.image->pixelColor(10, 10), QColor(Qt::red));
  // Put together by hand because uriOf() would lose the byte. The folder's path is added as it is,
  // so this relies on it having no characters that need escaping.
  QByteArray uri = "file://";
  uri.append(QByteArray::fromStdString(folder.native()));
  uri.append("/caf%E9.png");
  EXPECT_TRUE(QFileInfo::exists(detail::thumbnailCachePath(root(), 128, uri)));
}

// The image has to fit the box of 64 x 61 times the scale and keep its proportions. 400 x 200 at
// scale 2 is bound by the width and gives 128 x 64; 200 x 400 is bound by the height and gives 61
// x 122. At scale 3 the result is 192 wide, too big for the 128 class, so 256 is used. The 30 x 20
// source is enlarged to 128 x 85, with the fraction of 85.33 dropped.
TEST_F(ThumbnailsTest, DeliversAFittedImageOnTheMainThreadAndCachesIt) {
  struct Case {
    QSize source;
    qreal scale;
    int bucket;
    QSize delivered;
  };
  for (const Case& c : {Case{{400, 200}, 2, 128, {128, 64}}, Case{{400, 200}, 1, 128, {64, 32}},
                        Case{{200, 400}, 2, 128, {61, 122}}, Case{{400, 200}, 3, 256, {192, 96}},
                        Case{{30, 20}, 2, 128, {128, 85}}}) {
    // The scale is part of the name because 400 x 200 occurs three times: under one name the later
    // cases would find the first one's cache entry instead of making their own.
    const QString name =
        QStringLiteral("p%1x%2@%3.png").arg(c.source.width()).arg(c.source.height()).arg(c.scale);
    const QString path = writeImage(file(name), twoColourImage(c.source, Qt::red, Qt::blue));
    const Outcome outcome = thumbnailOf(path, c.scale);
    ASSERT_TRUE(outcome.image.has_value()) << name.toStdString();
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.image->size(), c.delivered) << name.toStdString();
    // The ratio must travel with the image, or 128 x 64 device pixels would be drawn at twice the
    // intended 64 x 32.
    EXPECT_DOUBLE_EQ(outcome.image->devicePixelRatio(), c.scale);
    EXPECT_TRUE(QFileInfo::exists(cached(path, c.bucket))) << name.toStdString();
  }
}

TEST_F(ThumbnailsTest, WritesTheSharedCacheFormatPrivately) {
  const QString path =
      writeImage(file("shared.png"), twoColourImage({500, 300}, Qt::red, Qt::blue));
  ASSERT_TRUE(thumbnailOf(path).image.has_value());

  const QString thumb = cached(path);
  QImage stored(thumb);
  ASSERT_FALSE(stored.isNull());
  // The cache holds the picture fitted to the square of its class, not to the requested box: 300 *
  // 128 / 500 is 76.8, cut to 76.
  EXPECT_EQ(stored.size(), QSize(128, 76));
  EXPECT_EQ(stored.text("Thumb::URI").toUtf8(), uriOf(path));
  // The time is kept in whole seconds, so two changes within one second look the same to the
  // cache.
  EXPECT_EQ(stored.text("Thumb::MTime"),
            QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
  EXPECT_EQ(stored.text("Thumb::Size"), QString::number(QFileInfo(path).size()));
  EXPECT_EQ(stored.text("Software"), QStringLiteral("Tessel"));

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(thumb).constData(), &st), 0);
  // The mask leaves the nine permission bits: the file is for its owner alone, and the folders
  // below likewise with 0700. Thumbnails show the content of files that others may not be allowed
  // to read.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const QString& folder : {root(), root() + "/normal"}) {
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
  }
  // Nothing but the thumbnail is left in the folder: the temporary name is gone.
  EXPECT_EQ(QDir(root() + "/normal").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Each case makes a thumbnail, changes the file or the cache, and asks again. The expected
// counters say whether the second answer came from the cache or from the file.
TEST_F(ThumbnailsTest, TheCacheServesOnlyThumbnailsOfTheFileAsItIs) {
  struct Case {
    const char* name;
    // Done to the file (and cache) after its first thumbnail was made.
    std::function<void(const QString& path)> change;
    bool fromCache;
    int decodes;  // a text is not even tried as a picture
    bool thumbnail;
  };
  // setFileTime() needs an open file, and ReadWrite opens it without emptying it.
  const auto setMTime = [](const QString& path, const QDateTime& time) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const QString&) {}, true, 0, true},
      {"unreadable now, same time",
       [&](const QString& path) {
         // Writing the text changes the time, so the old one is put back. The size still differs
         // from the stored Thumb::Size, yet a hit is expected: the time and the URI decide, not
         // the size.
         const QDateTime time = QFileInfo(path).lastModified();
         writeFile(path, "no longer a picture");
         setMTime(path, time);
       },
       true, 0, true},
      {"modified since",
       [&](const QString& path) { setMTime(path, QFileInfo(path).lastModified().addSecs(10)); },
       false, 1, true},
      {"modified since, unreadable now",
       [&](const QString& path) {
         // Read before the write, so the new time is ten seconds past the one in the cache. A
         // plain rewrite could fall within the same second and pass as unchanged.
         const QDateTime time = QFileInfo(path).lastModified().addSecs(10);
         writeFile(path, "no longer a picture");
         setMTime(path, time);
       },
       false, 0, false},
      {"cache holds another file's thumbnail",
       [&](const QString& path) {
         // The other picture is green, so a thumbnail served without a check of its URI would fail
         // the test for red at the end.
         const QString other =
             writeImage(path + ".other.png", twoColourImage({50, 50}, Qt::green, Qt::green));
         ASSERT_TRUE(thumbnailOf(other).image.has_value());
         // QFile::copy() does not overwrite, so the file's own entry has to go first.
         QFile::remove(cached(path));
         ASSERT_TRUE(QFile::copy(cached(other), cached(path)));
         // The same time as the copied thumbnail's: only its URI is wrong.
         setMTime(path, QFileInfo(other).lastModified());
       },
       false, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name per case, so that no case meets the entry left by an earlier one.
    const QString path = writeImage(file(QStringLiteral("c%1.png").arg(++n)),
                                    twoColourImage({300, 200}, Qt::red, Qt::blue));
    ASSERT_TRUE(thumbnailOf(path).image.has_value());
    c.change(path);
    // Taken after the change, because the change may send a request of its own, as the last case
    // does for its green picture.
    const ThumbnailService::Stats before = service_.stats();
    const Outcome outcome = thumbnailOf(path);
    const ThumbnailService::Stats after = service_.stats();
    EXPECT_EQ(outcome.image.has_value(), c.thumbnail) << c.name;
    EXPECT_EQ(after.cacheHits - before.cacheHits, c.fromCache ? 1 : 0) << c.name;
    EXPECT_EQ(after.decoded - before.decoded, c.decodes) << c.name;
    if (outcome.image) {
      EXPECT_EQ(outcome.image->pixelColor(2, outcome.image->height() / 2), QColor(Qt::red))
          << c.name;
    }
  }
}

TEST_F(ThumbnailsTest, ALargeThumbnailServesASmallerRequest) {
  const QString path = writeImage(file("big.png"), twoColourImage({600, 400}, Qt::red, Qt::blue));
  ASSERT_TRUE(thumbnailOf(path, 3).image.has_value());  // 192 pixels: the large class
  ASSERT_TRUE(QFileInfo::exists(cached(path, 256)));
  const ThumbnailService::Stats before = service_.stats();
  // At scale 1 the result is 64 wide and belongs to the 128 class, which has no entry for this
  // file. The 256 entry is scaled down instead of decoding the source again: 600 x 400 becomes 64
  // x 42.
  const Outcome outcome = thumbnailOf(path, 1);
  ASSERT_TRUE(outcome.image.has_value());
  EXPECT_EQ(outcome.image->size(), QSize(64, 42));
  EXPECT_EQ(service_.stats().cacheHits, before.cacheHits + 1);
  EXPECT_EQ(service_.stats().decoded, before.decoded);
}

TEST_F(ThumbnailsTest, FilesWithoutAPictureGiveNothing) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    twoColourImage({300, 300}, Qt::red, Qt::blue).save(&buffer, "png");
  }
  // A folder whose name promises a picture: the suffix must not be enough to have it tried.
  QDir().mkpath(file("folder.png"));
  const std::vector<std::pair<const char*, QString>> cases = {
      {"garbage named .png", writeFile(file("garbage.png"), "\x89PNG\r\n\x1a\n not really")},
      {"garbage named .jpg", writeFile(file("garbage.jpg"), "\xff\xd8\xff\xe0 not really")},
      {"truncated PNG", writeFile(file("truncated.png"), png.left(png.size() / 3))},
      {"empty file", writeFile(file("empty.png"), "")},
      {"text", writeFile(file("words.txt"), "just words\n")},
      {"missing file", file("not-there.png")},
      {"folder", file("folder.png")},
  };
  for (const auto& [name, path] : cases) {
    const Outcome outcome = thumbnailOf(path);
    EXPECT_FALSE(outcome.image.has_value()) << name;
    EXPECT_FALSE(QFileInfo::exists(cached(path))) << name;
  }
}

TEST_F(ThumbnailsTest, ACacheFileIsLookedForUnderItsExactNameOnly) {
  // Given a name that does not exist, Qt's image reader tries it again with
  // every image suffix it knows: a thumbnail stored as "<md5>.png.png" would
  // then be found, and every miss would cost a dozen more opens.
  const QString path = writeImage(file("exact.png"), twoColourImage({300, 200}, Qt::red, Qt::blue));
  ASSERT_TRUE(thumbnailOf(path).image.has_value());
  ASSERT_TRUE(QFile::rename(cached(path), cached(path) + ".png"));
  const ThumbnailService::Stats before = service_.stats();
  // The entry is now called "<md5>.png.png", so a miss is right: the picture is decoded once more
  // and stored again under the exact name.
  ASSERT_TRUE(thumbnailOf(path).image.has_value());
  EXPECT_EQ(service_.stats().cacheHits, before.cacheHits);
  EXPECT_EQ(service_.stats().decoded, before.decoded + 1);
  EXPECT_TRUE(QFileInfo::exists(cached(path)));
}

TEST_F(ThumbnailsTest, FilesWhoseTypeHasNoPictureAreNeitherReadNorLookedUp) {
  // Each has a valid thumbnail in the cache, as another program could have
  // left it: a file of a type without pictures must not even look.
  for (const char* name : {"words.txt", "notes.md", "script.sh", "bundle.zip", "table.csv"}) {
    const QString path = writeFile(file(name), "not a picture\n");
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
    // The URI and time match the file, so this entry would be accepted if it were looked up. That
    // is what makes the unchanged hit counter below proof that no lookup took place.
    detail::writeCachedThumbnail(root(), 128, uriOf(path), mtime, QFileInfo(path).size(),
                                 twoColourImage({128, 128}, Qt::red, Qt::blue));
    ASSERT_TRUE(QFileInfo::exists(cached(path))) << name;
    const ThumbnailService::Stats before = service_.stats();
    EXPECT_FALSE(thumbnailOf(path).image.has_value()) << name;
    EXPECT_EQ(service_.stats().cacheHits, before.cacheHits) << name;
    EXPECT_EQ(service_.stats().decoded, before.decoded) << name;
  }
}

TEST_F(ThumbnailsTest, AFailedRenderIsRememberedUntilTheFileChanges) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    twoColourImage({300, 300}, Qt::red, Qt::blue).save(&buffer, "png");
  }
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"garbage.png", QByteArray("\x89PNG\r\n\x1a\n not really")},
      {"garbage.jpg", QByteArray("\xff\xd8\xff\xe0 not really")},
      {"truncated.png", png.left(png.size() / 3)},
      {"empty.png", QByteArray()},
  };
  for (const auto& [name, bytes] : cases) {
    const QString path = writeFile(file(name), bytes);
    ASSERT_FALSE(thumbnailOf(path).image.has_value()) << name;
    // The marker is itself an image that can be read, with the same text fields as a thumbnail.
    // The stored time is what later tells whether the file has changed since the failure.
    const QImage marker(detail::thumbnailFailurePath(root(), uriOf(path)));
    ASSERT_FALSE(marker.isNull()) << name;
    EXPECT_EQ(marker.text("Thumb::URI").toUtf8(), uriOf(path)) << name;
    EXPECT_EQ(marker.text("Thumb::MTime"),
              QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()))
        << name;

    // The next start does not try again.
    ThumbnailService next(root(), 2);
    // The new service shares nothing with the first but the folder, so it can know of the failure
    // only from the marker on disk.
    Outcome outcome;
    auto request = ask(path, outcome, 2, &next);
    // settle() waits for the fixture's service, so this one needs its own wait before the events
    // are run.
    ASSERT_TRUE(next.waitForIdle(10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.image.has_value()) << name;
    EXPECT_EQ(next.stats().decoded, 0) << name;
    EXPECT_EQ(next.stats().failuresRemembered, 1) << name;

    // Once the file is modified it is tried again, and a picture now shows.
    writeFile(path, png);
    // Moves the time ten seconds on, since the marker keeps whole seconds and the write above may
    // fall in the same one. For "garbage.jpg" the new bytes are a PNG, so the picture appears only
    // if the format is taken from the content and not from the suffix.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QFileInfo(path).lastModified().addSecs(10),
                              QFileDevice::FileModificationTime));
    f.close();
    const ThumbnailService::Stats before = service_.stats();
    EXPECT_TRUE(thumbnailOf(path).image.has_value()) << name;
    EXPECT_EQ(service_.stats().decoded, before.decoded + 1) << name;
  }
}

TEST_F(ThumbnailsTest, ANameThatTellsNothingIsTypedFromItsContentOffTheMainThread) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    twoColourImage({300, 200}, Qt::red, Qt::blue).save(&buffer, "png");
  }
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* type;  // nullptr: the content tells nothing either
    bool thumbnail;
  };
  // The noise is given its length, 7, because it contains a zero byte at which a plain C string
  // would end. Its type and that of "named.png" are null for opposite reasons: one can't be typed
  // from its content, the other needs no look at it.
  const std::vector<Case> cases = {
      {"picture", png, "image/png", true},
      {"notes", "plain words, nothing more\n", "text/plain", false},
      {"noise", QByteArray("\x01\x02\x03\x04\x00\xfe\xff", 7), nullptr, false},
      {"named.png", png, nullptr, true},  // the name told: nothing to report
  };
  for (const Case& c : cases) {
    const QString path = writeFile(file(c.name), c.bytes);
    std::optional<QString> typed;
    bool typedOnMainThread = false;
    Outcome outcome;
    // Calls the service directly because ask() passes no type callback. The second callback
    // reports a type learned from the content; it runs on the main thread too, and before the
    // image arrives.
    auto request = service_.request(
        testing::localPath(path), QSizeF(64, 61), 2,
        [&](const QImage& image) {
          EXPECT_TRUE(typed.has_value() || !c.type) << "the type comes first";
          outcome.image = image;
        },
        [&](const QString& type) {
          typed = type;
          typedOnMainThread = QThread::currentThread() == qApp->thread();
        });
    settle();
    if (c.type) {
      ASSERT_TRUE(typed.has_value()) << c.name;
      EXPECT_EQ(typed->toStdString(), c.type) << c.name;
      EXPECT_TRUE(typedOnMainThread) << c.name;
    } else {
      EXPECT_FALSE(typed.has_value()) << c.name;
    }
    EXPECT_EQ(outcome.image.has_value(), c.thumbnail) << c.name;
  }
}

TEST_F(ThumbnailsTest, AFifoWithoutATellingNameIsTypedByItsModeAndNeverOpened) {
  // Opening a FIFO for reading waits for a writer: a worker that did would
  // hang for good.
  const QString path = file("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  std::optional<QString> typed;
  Outcome outcome;
  auto request = service_.request(
      testing::localPath(path), QSizeF(64, 61), 2,
      [&](const QImage& image) { outcome.image = image; },
      [&](const QString& type) { typed = type; });
  // Nothing ever writes to this pipe, so a worker that opened it would never finish and the wait
  // in here would fail at its time limit.
  settle();
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(*typed, QStringLiteral("inode/fifo"));
  EXPECT_FALSE(outcome.image.has_value());
}

// No file is involved: the kind follows from the MIME type alone. "application/octet-stream",
// which stands for unknown content, must give none.
TEST(PictureKind, ComesFromTheTypeAlone) {
  const QMimeDatabase db;
  const struct {
    const char* type;
    detail::PictureKind kind;
  } cases[] = {
      {"image/png", detail::PictureKind::image},
      {"image/jpeg", detail::PictureKind::image},
      {"application/pdf", detail::PictureKind::pdf},
      {"text/plain", detail::PictureKind::none},
      {"application/zip", detail::PictureKind::none},
      {"inode/directory", detail::PictureKind::none},
      {"application/octet-stream", detail::PictureKind::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::pictureKindFor(db.mimeTypeForName(c.type)), c.kind) << c.type;
  }
}

TEST_F(ThumbnailsTest, CancelledRequestsDeliverNothing) {
  const QString path =
      writeImage(file("cancel.png"), twoColourImage({900, 600}, Qt::red, Qt::blue));
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<ThumbnailRequest>&)> cancel;
  };
  const std::vector<Case> cases = {
      {"cancel at once", [](auto& request) { request->cancel(); }},
      {"drop the request at once", [](auto& request) { request.reset(); }},
      {"cancel while the result is on its way",
       [this](auto& request) {
         // The work is finished, but its callback is still an event in the queue, as nothing has
         // run the event loop since. Cancelling now must stop that event from delivering.
         ASSERT_TRUE(service_.waitForIdle(10000));  // posted, not yet run
         request->cancel();
       }},
  };
  for (const Case& c : cases) {
    const ThumbnailService::Stats before = service_.stats();
    Outcome outcome;
    auto request = ask(path, outcome);
    c.cancel(request);
    // The case that drops the request leaves a null pointer here, so it is judged by the counters
    // alone.
    if (request) {
      EXPECT_TRUE(request->isCancelled());
    }
    settle();
    EXPECT_FALSE(outcome.image.has_value()) << c.name;
    // Each way of cancelling has to count exactly once and must not count as a delivery as well.
    EXPECT_EQ(service_.stats().cancelled, before.cancelled + 1) << c.name;
    EXPECT_EQ(service_.stats().delivered, before.delivered) << c.name;
  }
}

TEST_F(ThumbnailsTest, AServiceGoingAwayDeliversNothingMore) {
  Outcome outcomes[6];
  std::vector<std::unique_ptr<ThumbnailRequest>> requests;
  {
    // The service ends with this block while the requests live on, so they must bear being
    // destroyed after the service they came from.
    ThumbnailService service(root(), 2);
    for (int i = 0; i < 6; ++i) {
      const QString path = writeImage(file(QStringLiteral("many%1.png").arg(i)),
                                      twoColourImage({1500, 1000}, Qt::red, Qt::blue));
      requests.push_back(ask(path, outcomes[i], 2, &service));
    }
  }
  // Runs whatever was posted before the service went away: even a finished result must no longer
  // reach its callback.
  QCoreApplication::processEvents();
  for (const Outcome& outcome : outcomes) EXPECT_FALSE(outcome.image.has_value());
}

// A JPEG whose pixels are stored as given and whose EXIF orientation tag
// tells viewers to turn them (6: a quarter turn clockwise). Qt writes no EXIF
// of its own, so the segment is put in by hand.
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "jpeg", 100);
  // A minimal TIFF block of 26 bytes with a single entry. The value field of an entry is four
  // bytes wide and a SHORT takes the first two, so orientation 6 is stored as 0, 6, 0, 0.
  const char tiff[] = {'M',
                       'M',
                       0,
                       42,
                       0,
                       0,
                       0,
                       8,  // big-endian, IFD at 8
                       0,
                       1,  // one entry
                       0x01,
                       0x12,
                       0,
                       3,
                       0,
                       0,
                       0,
                       1,  // Orientation, SHORT, 1
                       char(orientation >> 8),
                       char(orientation & 0xff),
                       0,
                       0,
                       0,
                       0,
                       0,
                       0};  // no next IFD
  QByteArray app1("\xff\xe1", 2);
  // The length of a JPEG segment counts its own two bytes but not the marker before it: 2 + 6 for
  // "Exif" with its two zeros + 26 = 34, written high byte first.
  const int length = 2 + 6 + int(sizeof tiff);
  app1.append(char(length >> 8)).append(char(length & 0xff));
  // The length is given because the two zero bytes are part of the identifier and would otherwise
  // be cut off.
  app1.append("Exif\0\0", 6).append(tiff, sizeof tiff);
  return jpeg.left(2) + app1 + jpeg.mid(2);  // right after the start-of-image marker
}

TEST_F(ThumbnailsTest, HonoursTheExifOrientation) {
  const QString path = writeFile(
      file("turned.jpg"), jpegWithOrientation(twoColourImage({400, 200}, Qt::red, Qt::blue), 6));
  {
    // Checks the test's own input first: the stored pixels are still 400 x 200 and Qt does see the
    // tag. Otherwise a wrong segment could look like a fault in the service.
    QImageReader raw(path);
    raw.setAutoTransform(false);
    ASSERT_EQ(raw.read().size(), QSize(400, 200)) << "the pixels are stored unturned";
    ASSERT_EQ(QImageReader(path).transformation(), QImageIOHandler::TransformationRotate90);
  }
  const Outcome outcome = thumbnailOf(path);
  ASSERT_TRUE(outcome.image.has_value());
  const QImage& thumb = *outcome.image;
  // Turned, the picture is 200 x 400, which fits the 128 x 122 box as 61 x 122. Unturned it would
  // have been 128 x 64.
  EXPECT_EQ(thumb.size(), QSize(61, 122));
  // A quarter turn clockwise takes the left (red) half to the top.
  const auto near = [](QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
           qAbs(a.blue() - b.blue()) < 40;
  };
  EXPECT_TRUE(near(thumb.pixelColor(thumb.width() / 2, 5), Qt::red));
  EXPECT_TRUE(near(thumb.pixelColor(thumb.width() / 2, thumb.height() - 5), Qt::blue));
}

TEST_F(ThumbnailsTest, PdfShowsItsFirstPage) {
#ifndef TESSEL_HAS_PDF
  GTEST_SKIP() << "built without QtPdf";
#else
  const QString path = file("letter.pdf");
  {
    // The painter is declared after the writer and so ends first; the PDF is complete on disk only
    // once both are gone, at the end of this block.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(QRect(page.left(), page.top(), page.width(), page.height() / 4), Qt::black);
    writer.newPage();
    painter.fillRect(page, Qt::black);  // a second page all black: not the one shown
  }
  const Outcome outcome = thumbnailOf(path);
  ASSERT_TRUE(outcome.image.has_value());
  const QImage& thumb = *outcome.image;
  EXPECT_EQ(thumb.height(), 122);
  // A4 is 210 x 297 mm. The height of 122 is the limit, so the width is 122 * 210 / 297, or 86,
  // with one pixel allowed for rounding.
  EXPECT_NEAR(thumb.width(), 122 * 210 / 297, 1);
  // Row 10 lies within the black top quarter of the first page and the row ten from the bottom in
  // its white part. The second page would be dark in both places.
  EXPECT_LT(thumb.pixelColor(thumb.width() / 2, 10).lightness(), 60);
  EXPECT_GT(thumb.pixelColor(thumb.width() / 2, thumb.height() - 10).lightness(), 240);
#endif
}

TEST_F(ThumbnailsTest, TheCachesOwnFilesAreNotCachedAgain) {
  // The source lies in the cache folder itself. It still gets a thumbnail, but the one file
  // counted below is the source: storing the result would add a new picture to the folder being
  // looked at.
  const QString inside =
      writeImage(root() + "/normal/0123.png", twoColourImage({300, 200}, Qt::red, Qt::blue));
  ASSERT_TRUE(thumbnailOf(inside).image.has_value());
  EXPECT_EQ(QDir(root() + "/normal").entryList(QDir::Files).size(), 1);
}

TEST(ThumbnailCacheRoot, FollowsTheXdgCacheFolder) {
  struct Case {
    const char* xdgCacheHome;  // nullptr: unset
    const char* home;
    QString root;
  };
  const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
  const QByteArray savedHome = qgetenv("HOME");
  // A trailing slash is not doubled. An empty or relative XDG_CACHE_HOME counts as unset, and
  // ".cache" under HOME is used. Without a HOME, or with "/" as HOME, there is no cache folder and
  // the root is empty.
  for (const Case& c :
       {Case{"/x/cache", "/h", "/x/cache/thumbnails"},
        Case{"/x/cache/", "/h", "/x/cache/thumbnails"}, Case{nullptr, "/h", "/h/.cache/thumbnails"},
        Case{"", "/h", "/h/.cache/thumbnails"},
        Case{"relative/cache", "/h", "/h/.cache/thumbnails"}, Case{nullptr, nullptr, QString()},
        Case{nullptr, "/", QString()}}) {
    // The environment belongs to the whole process, so each case sets or clears both variables and
    // doesn't inherit what the previous case left.
    if (c.xdgCacheHome) {
      qputenv("XDG_CACHE_HOME", c.xdgCacheHome);
    } else {
      qunsetenv("XDG_CACHE_HOME");
    }
    if (c.home) {
      qputenv("HOME", c.home);
    } else {
      qunsetenv("HOME");
    }
    EXPECT_EQ(detail::defaultThumbnailCacheRoot(), c.root)
        << (c.xdgCacheHome ? c.xdgCacheHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  qputenv("XDG_CACHE_HOME", savedCache);
  qputenv("HOME", savedHome);
}

TEST(ThumbnailScale, IsTheScreensRatioOrTwoWithoutAScreen) {
  EXPECT_DOUBLE_EQ(thumbnailScale(nullptr), 2.0);
  QScreen* screen = QGuiApplication::primaryScreen();
  // The second half needs a running QGuiApplication with at least one screen; without one there is
  // no ratio to compare with.
  ASSERT_NE(screen, nullptr);
  EXPECT_DOUBLE_EQ(thumbnailScale(screen), screen->devicePixelRatio());
}

}  // namespace
}  // namespace tessel
