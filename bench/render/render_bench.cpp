// Thumbnails of what a screenful of tiles shows, 18 camera-sized JPEG photos
// and one PDF, made by the renderer process (one per picture, as the shelf
// does) against the same decoding done in this process, on a pool of as
// many threads as the shelf's thumbnail service has. Wall time for the
// whole batch; medians of several rounds, the two taking turns to go first,
// after one untimed round of each. The goal is at most 1.3 times the
// in-process time.
//
//   tessel_render_bench [rounds]   (default 7)

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "render/render_core.h"
#include "render/renderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 18;
constexpr QSize kPhotoSize{4032, 3024};  // a 12-megapixel camera
// What a tile asks for: its 128-pixel cache class.
constexpr QSize kBox{128, 128};

// A photo-like picture: smooth gradients with sensor noise, which JPEG
// compresses about as well as it does a real photograph (some 3-4 MB).
void writePhoto(const QString& path, int seed) {
  QImage image(kPhotoSize, QImage::Format_RGB32);
  QRandomGenerator random{quint32(seed)};
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int noise = int(random.bounded(24));
      line[x] = qRgb((x * 255 / kPhotoSize.width() + seed * 20 + noise) & 255,
                     (y * 255 / kPhotoSize.height() + noise) & 255,
                     ((x + y) / 40 + seed * 7 + noise) & 255);
    }
  }
  image.save(path, "jpeg", 90);
}

// Ten A4 pages of text and shapes.
void writeDocument(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  const QRect page = painter.viewport();
  for (int n = 0; n < 10; ++n) {
    if (n > 0) writer.newPage();
    painter.fillRect(QRect(page.left(), page.top(), page.width(), page.height() / 6),
                     QColor(40, 90, 160));
    for (int line = 0; line < 40; ++line) {
      painter.drawText(QPointF(page.left() + 200, page.top() + page.height() / 5 + line * 220),
                       QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the "
                                      "lazy dog.")
                           .arg(line + 1)
                           .arg(n + 1));
    }
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Batch {
  std::vector<fs::path> photos;
  fs::path document;
};

// Runs the batch on the pool; milliseconds until the last picture is made.
// `failures` counts pictures that did not come.
double run(QThreadPool& pool, const Batch& batch, bool apart, std::atomic<int>& failures) {
  const auto start = Clock::now();
  const auto made = [&failures](bool ok) {
    if (!ok) ++failures;
  };
  for (const fs::path& photo : batch.photos) {
    pool.start([&, photo] {
      if (apart) {
        made(!tessel::render::image(photo, kBox).image.isNull());
      } else {
        QFile file(QFile::decodeName(photo.c_str()));
        made(file.open(QIODevice::ReadOnly) &&
             !tessel::render::core::image(file, kBox).image.isNull());
      }
    });
  }
  pool.start([&] {
    if (apart) {
      made(!tessel::render::pdfPage(batch.document, 0, kBox).image.isNull());
    } else {
      made(!tessel::render::core::pdfPage(QFile::decodeName(batch.document.c_str()), 0, kBox)
                .image.isNull());
    }
  });
  pool.waitForDone();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 7;
  if (rounds <= 0) return 2;
  if (!tessel::render::available()) {
    std::fprintf(stderr, "tessel_render_bench: tessel-render is not built\n");
    return 2;
  }
  const QByteArray base = qgetenv("TESSEL_BENCH_DIR");
  QTemporaryDir dir((base.isEmpty() ? QStringLiteral("/var/tmp") : QString::fromLocal8Bit(base)) +
                    QStringLiteral("/tessel-render-bench-XXXXXX"));
  if (!dir.isValid()) return 2;
  // For the text of the PDF; nothing is shown, and nothing is left behind.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    QDir(dir.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
  }
  QGuiApplication app(argc, argv);
  Batch batch;
  qint64 bytes = 0;
  for (int i = 0; i < kPhotos; ++i) {
    const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
    writePhoto(path, i);
    bytes += QFile(path).size();
    batch.photos.push_back(QFile::encodeName(path).toStdString());
  }
  const QString document = dir.filePath(QStringLiteral("report.pdf"));
  writeDocument(document);
  batch.document = QFile::encodeName(document).toStdString();

  // As many threads as the shelf's thumbnail service (ThumbnailService::shared).
  const int threads = std::clamp(QThread::idealThreadCount() / 4, 2, 4);
  QThreadPool pool;
  pool.setMaxThreadCount(threads);
  std::atomic<int> failures{0};
  run(pool, batch, true, failures);
  run(pool, batch, false, failures);
  std::vector<double> apart, inProcess;
  for (long i = 0; i < rounds; ++i) {
    if (i % 2) {
      apart.push_back(run(pool, batch, true, failures));
      inProcess.push_back(run(pool, batch, false, failures));
    } else {
      inProcess.push_back(run(pool, batch, false, failures));
      apart.push_back(run(pool, batch, true, failures));
    }
  }
  if (failures > 0) {
    std::fprintf(stderr, "tessel_render_bench: %d pictures were not made\n", failures.load());
    return 2;
  }
  const double ratio = median(apart) / median(inProcess);
  std::printf(
      "%d JPEG photos (%dx%d, %.1f MB each on average) and a 10-page PDF, fitted into "
      "%dx%d, on %d threads; medians of %ld rounds\n",
      kPhotos, kPhotoSize.width(), kPhotoSize.height(), double(bytes) / kPhotos / 1e6, kBox.width(),
      kBox.height(), threads, rounds);
  std::printf("  in the renderer process   %8.1f ms\n", median(apart));
  std::printf("  in-process                %8.1f ms\n", median(inProcess));
  std::printf("  ratio:                    %8.2f  (goal: at most 1.3)\n", ratio);
  return ratio <= 1.3 ? 0 : 1;
}
