// Files that hang, bomb or crash their decoder, given to the thumbnail
// service: each costs one missing picture, is remembered so that the next
// start does not try it again, and neither holds a thread of the shelf nor
// keeps it from ending; the decoders and QtPdf never run in the shelf.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/support/malformed_files.h"
#include "tests/support/process_probe.h"
#include "tests/ui/thumbnails/tile_test_support.h"
#include "thumbnails/thumbnails.h"
#include "thumbnails/thumbnails_detail.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// What Qt said while a case ran, through qWarning and its kind: a decoder
// working in this process reports a damaged file there.
QStringList* heard = nullptr;
void listen(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (heard) heard->append(text);
}

class ThumbnailFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { service_.setRenderLimits({1500ms, 5s, std::uint64_t(1) << 30}); }

  QString root() const { return cache_.path() + "/thumbnails"; }
  QString file(const char* name, const QByteArray& bytes) const {
    return testing::writeFile(files_.path() + "/" + name, bytes);
  }
  static QByteArray uriOf(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }
  bool remembered(const QString& path) const {
    return detail::failureRecorded(root(), uriOf(path),
                                   QFileInfo(path).lastModified().toSecsSinceEpoch());
  }

  // Asks for a thumbnail and waits for everything to come back.
  std::optional<QImage> thumbnailOf(const QString& path, ThumbnailService& service) {
    std::optional<QImage> image;
    auto request = service.request(testing::localPath(path), QSizeF(64, 61), 2,
                                   [&image](const QImage& delivered) { image = delivered; });
    EXPECT_TRUE(service.waitForIdle(15000)) << "a thumbnail job is still running";
    QCoreApplication::processEvents();
    return image;
  }

  // The renderer that a job started, once it runs.
  static pid_t runningRenderer() {
    for (int i = 0; i < 500; ++i) {
      for (const pid_t pid : test::childProcesses()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tessel-render") {
          return pid;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  QTemporaryDir cache_;
  QTemporaryDir files_;
  ThumbnailService service_{root(), 2};
};

TEST_F(ThumbnailFaultsTest, ADocumentThatHangsOrBombsCostsOnePictureAndIsNotTriedAgain) {
#ifndef TESSEL_HAS_PDF
  GTEST_SKIP() << "built without QtPdf";
#else
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"self-loop.pdf", test::selfLoopPdf()},
      {"two-node-loop.pdf", test::twoNodeLoopPdf()},
      {"flate-bomb.pdf", test::flateBombPdf()},
  };
  for (const auto& c : cases) {
    const QString path = file(c.name, c.bytes);
    test::resetPeakResident();
    const qint64 baseline = test::peakResidentKilobytes();
    const double cpu = test::cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(thumbnailOf(path, service_).has_value()) << c.name;
    // Given up at the time limit: this process only waited, and the bomb
    // never came near its memory.
    EXPECT_LT(timer.elapsed(), 3000) << c.name;
    EXPECT_LT(test::cpuSeconds() - cpu, 0.3) << c.name;
    EXPECT_LT(test::peakResidentKilobytes() - baseline, 64 * 1024) << c.name;
    EXPECT_TRUE(test::childProcesses().empty()) << c.name << ": a renderer was left running";
    EXPECT_TRUE(remembered(path)) << c.name;

    // The next start does not try again.
    ThumbnailService next(root(), 2);
    timer.restart();
    EXPECT_FALSE(thumbnailOf(path, next).has_value()) << c.name;
    EXPECT_LT(timer.elapsed(), 1000) << c.name;
    EXPECT_EQ(next.stats().decoded, 0) << c.name;
    EXPECT_EQ(next.stats().failuresRemembered, 1) << c.name;
  }
#endif
}

TEST_F(ThumbnailFaultsTest, DamagedImagesAreDecodedApartAndRemembered) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* format;  // as the image reader names it
  } cases[] = {
      {"truncated.png", test::truncatedPng(), "png"},
      {"huffman.jpg", test::bogusHuffmanJpeg(), "jpeg"},
      {"oversized.gif", test::oversizedGif(), "gif"},
      {"garbled.webp", test::garbledWebp(), "webp"},
  };
  QStringList messages;
  heard = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(listen);
  for (const auto& c : cases) {
    messages.clear();
    const QString path = file(c.name, c.bytes);
    const ThumbnailService::Stats before = service_.stats();
    EXPECT_FALSE(thumbnailOf(path, service_).has_value()) << c.name;
    // Each decoder complains of its file ("libpng error: Read Error", "Bogus
    // Huffman table definition", "exceeds the current allocation limit"):
    // run here, that would be this process's output. (The plugins are
    // loaded here all the same, to learn which types have pictures.)
    EXPECT_EQ(messages, QStringList()) << c.name;
    if (QImageReader::supportedImageFormats().contains(c.format)) {
      EXPECT_EQ(service_.stats().decoded, before.decoded + 1) << c.name;
      EXPECT_TRUE(remembered(path)) << c.name;
    } else {
      // Qt here has no reader for it (WebP without Qt's extra image
      // plugins): its type has no picture, and it is never even tried.
      EXPECT_EQ(service_.stats().decoded, before.decoded) << c.name;
      EXPECT_FALSE(remembered(path)) << c.name;
    }
  }
  qInstallMessageHandler(previous);
  heard = nullptr;
}

TEST_F(ThumbnailFaultsTest, QtPdfNeverRunsInTheShelf) {
#ifndef TESSEL_HAS_PDF
  GTEST_SKIP() << "built without QtPdf";
#else
  const std::optional<QImage> page = thumbnailOf(file("page.pdf", test::wellFormedPdf()), service_);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->height(), 122);
  // A black square low on a white page.
  EXPECT_LT(page->pixelColor(page->width() / 4, page->height() - 10).lightness(), 40);
  EXPECT_GT(page->pixelColor(page->width() - 5, 5).lightness(), 240);
  EXPECT_FALSE(test::mapped("libQt6Pdf"));
  EXPECT_FALSE(test::mapped("libtessel_pdf"));
#endif
}

TEST_F(ThumbnailFaultsTest, ARequestThatGoesTakesItsRendererWithIt) {
#ifndef TESSEL_HAS_PDF
  GTEST_SKIP() << "built without QtPdf";
#else
  // As when its item is removed from the shelf, mid-render.
  service_.setRenderLimits({30s, 30s, std::uint64_t(1) << 30});
  const QString path = file("loop.pdf", test::selfLoopPdf());
  bool delivered = false;
  auto request = service_.request(testing::localPath(path), QSizeF(64, 61), 2,
                                  [&](const QImage&) { delivered = true; });
  const pid_t renderer = runningRenderer();
  ASSERT_GT(renderer, 0);
  QElapsedTimer timer;
  timer.start();
  request.reset();
  ASSERT_TRUE(service_.waitForIdle(2000));
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_TRUE(test::childProcesses().empty());
  const double cpu = test::cpuSeconds();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(test::cpuSeconds() - cpu, 0.1) << "something still spins";
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
  // Not the file's fault: it is tried again when asked for again.
  EXPECT_FALSE(remembered(path));
  EXPECT_EQ(service_.stats().cancelled, 1);
#endif
}

TEST_F(ThumbnailFaultsTest, AServiceGoingAwayDoesNotWaitForItsRenderers) {
#ifndef TESSEL_HAS_PDF
  GTEST_SKIP() << "built without QtPdf";
#else
  // As the shelf quits while thumbnails of looping documents render.
  auto service = std::make_unique<ThumbnailService>(root(), 2);
  service->setRenderLimits({30s, 30s, std::uint64_t(1) << 30});
  std::vector<std::unique_ptr<ThumbnailRequest> > requests;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    requests.push_back(service->request(testing::localPath(file(name, test::selfLoopPdf())),
                                        QSizeF(64, 61), 2, [](const QImage&) {}));
  }
  ASSERT_GT(runningRenderer(), 0);
  QElapsedTimer timer;
  timer.start();
  service.reset();
  EXPECT_LT(timer.elapsed(), 1000);
  EXPECT_TRUE(test::childProcesses().empty());
#endif
}

}  // namespace
}  // namespace tessel
