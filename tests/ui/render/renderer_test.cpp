#include "render/renderer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "tests/support/malformed_files.h"
#include "tests/support/process_probe.h"
#include "tests/support/temporary_folder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `bytes` in the gzip format, as .svgz files hold them.
QByteArray gzipped(const QByteArray& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(int(stream.total_out));
  deflateEnd(&stream);
  return out;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(render::available()) << "tessel-render was not built"; }

  fs::path write(const char* name, const QByteArray& bytes) const {
    const fs::path path = fs::path(QFile::encodeName(dir_.path()).toStdString()) / name;
    QFile file(QFile::decodeName(path.c_str()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }

  // Three A4 pages: the first white with its upper quarter black, the second
  // black, the third A5 landscape.
  fs::path writeLetter() const {
    const fs::path path = write("letter.pdf", {});
    QPdfWriter writer(QFile::decodeName(path.c_str()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QRect page = painter.viewport();
    painter.fillRect(QRect(page.left(), page.top(), page.width(), page.height() / 4), Qt::black);
    writer.newPage();
    painter.fillRect(page, Qt::black);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.newPage();
    return path;
  }

  test::TemporaryFolder dir_;
};

TEST_F(RendererTest, AnImageComesBackFittedAndInFullColour) {
  QImage source(400, 200, QImage::Format_Indexed8);
  source.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) source.setPixel(x, y, x < 200 ? 0 : 1);
  }
  const fs::path png = write("two.png", {});
  ASSERT_TRUE(source.save(QFile::decodeName(png.c_str()), "png"));

  const struct {
    QSize box;
    QSize expected;
  } cases[] = {{{100, 100}, {100, 50}}, {{1000, 1000}, {400, 200}}, {{400, 50}, {100, 50}}};
  for (const auto& c : cases) {
    const render::Picture picture = render::image(png, c.box);
    ASSERT_EQ(picture.outcome, render::Outcome::done);
    EXPECT_EQ(picture.image.size(), c.expected);
    EXPECT_EQ(picture.image.depth(), 32);
    EXPECT_EQ(picture.image.pixelColor(2, picture.image.height() / 2), QColor(Qt::red));
    EXPECT_EQ(picture.image.pixelColor(picture.image.width() - 3, 2), QColor(Qt::blue));
  }
}

#ifdef TESSEL_HAS_PDF
TEST_F(RendererTest, APdfGivesItsPageSizesAndAnyPageAsAPictureOnWhite) {
  const fs::path letter = writeLetter();
  const render::PageSizes sizes = render::pdfPageSizes(letter);
  ASSERT_EQ(sizes.outcome, render::Outcome::done);
  ASSERT_EQ(sizes.sizes.size(), 3);
  EXPECT_NEAR(sizes.sizes[0].width(), 595.3, 1);
  EXPECT_NEAR(sizes.sizes[0].height(), 841.9, 1);
  EXPECT_NEAR(sizes.sizes[2].width(), 595.3, 1);  // A5 across
  EXPECT_NEAR(sizes.sizes[2].height(), 419.5, 1);

  const render::Picture first = render::pdfPage(letter, 0, {300, 300});
  ASSERT_EQ(first.outcome, render::Outcome::done);
  EXPECT_EQ(first.image.height(), 300);
  EXPECT_NEAR(first.image.width(), 300 * 210 / 297, 1);
  EXPECT_LT(first.image.pixelColor(first.image.width() / 2, 10).lightness(), 60);
  // Transparent in the document, white on the picture.
  EXPECT_EQ(first.image.pixelColor(first.image.width() / 2, 290), QColor(Qt::white));

  const render::Picture second = render::pdfPage(letter, 1, {500, 16384});
  ASSERT_EQ(second.outcome, render::Outcome::done);
  EXPECT_EQ(second.image.width(), 500);
  EXPECT_EQ(second.image.pixelColor(250, 400), QColor(Qt::black));

  EXPECT_EQ(render::pdfPage(letter, 3, {300, 300}).outcome, render::Outcome::unreadable);
}
#endif

TEST_F(RendererTest, WhatCannotBeOpenedOrReadSaysSo) {
  const fs::path fifo = fs::path(QFile::encodeName(dir_.path()).toStdString()) / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    fs::path path;
    render::Outcome outcome;
  } cases[] = {
      {"missing", write("x", {}).parent_path() / "missing.png", render::Outcome::cannotOpen},
      // Never waited on for a writer.
      {"FIFO", fifo, render::Outcome::cannotOpen},
      {"text", write("words.png", "only words\n"), render::Outcome::unrecognized},
      {"PDF as an image", write("doc.png", test::wellFormedPdf()), render::Outcome::unrecognized},
  };
  for (const auto& c : cases) {
    const render::Picture picture = render::image(c.path, {64, 64});
    EXPECT_EQ(picture.outcome, c.outcome) << c.name;
    EXPECT_TRUE(picture.image.isNull()) << c.name;
  }
  EXPECT_EQ(render::image(cases[0].path, {64, 64}).error, std::errc::no_such_file_or_directory);
#ifdef TESSEL_HAS_PDF
  const render::PageSizes notPdf = render::pdfPageSizes(write("words.pdf", "only words\n"));
  EXPECT_EQ(notPdf.outcome, render::Outcome::unreadable);
#endif
}

// Damaged images fail in the renderer: nothing is decoded here, and nothing
// of what their decoders say reaches this process's output.
TEST_F(RendererTest, DamagedImagesFailInTheRenderer) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* plugin;  // the decoder's library, if it is a plugin
  } cases[] = {
      {"truncated.png", test::truncatedPng(), nullptr},
      {"huffman.jpg", test::bogusHuffmanJpeg(), "libqjpeg"},
      {"oversized.gif", test::oversizedGif(), "libqgif"},
      {"garbled.webp", test::garbledWebp(), "libqwebp"},
  };
  // CTest runs each case in a process of its own; run together, an earlier
  // case's QPdfWriter may have loaded a plugin already.
  std::map<std::string, bool> before;
  for (const auto& c : cases) {
    if (c.plugin) before[c.plugin] = test::mapped(c.plugin);
  }
  for (const auto& c : cases) {
    const render::Picture picture = render::image(write(c.name, c.bytes), {256, 256});
    EXPECT_TRUE(picture.image.isNull()) << c.name;
    // Without a WebP plugin nothing recognises the last one.
    EXPECT_TRUE(picture.outcome == render::Outcome::unreadable ||
                picture.outcome == render::Outcome::unrecognized)
        << c.name << " " << int(picture.outcome);
    EXPECT_TRUE(render::isFileFault(picture.outcome)) << c.name;
    if (c.plugin && !before[c.plugin]) {
      EXPECT_FALSE(test::mapped(c.plugin)) << c.name;
    }
  }
}

// An SVG picture of a file draws only what that file holds: an image it
// references by a path or a URL (any file of the user's, which would then
// show in its thumbnail and preview), or a style sheet it names, is left
// out; an image held in the file itself (a data: URL) is drawn. Plain and
// gzip-compressed (.svgz) alike.
TEST_F(RendererTest, AnSvgDrawsNothingFromOutsideItsOwnFile) {
  QImage red(100, 100, QImage::Format_RGB32);
  red.fill(Qt::red);
  const fs::path png = write("secret.png", {});
  ASSERT_TRUE(red.save(QFile::decodeName(png.c_str()), "png"));
  write("style.css", "rect { fill: #ff0000; }\n");
  QByteArray inlinePng;
  {
    QBuffer buffer(&inlinePng);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QImage blue(100, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(&buffer, "png"));
  }
  const QByteArray path = QByteArray(png.c_str());
  const QByteArray css = QByteArray((png.parent_path() / "style.css").c_str());
  // On white, an image or a styled rectangle over the whole picture.
  const auto svg = [](const QByteArray& head, const QByteArray& body) {
    return "<?xml version=\"1.0\"?>\n" + head +
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"100\">"
           "<rect width=\"100\" height=\"100\" fill=\"white\" style=\"fill:white\"/>" +
           body + "</svg>\n";
  };
  const auto image = [](const QByteArray& attribute, const QByteArray& target) {
    return "<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" " + attribute + "=\"" + target +
           "\"/>";
  };
  const struct {
    const char* name;
    QByteArray svg;
    QColor colour;  // in the middle of the picture
  } cases[] = {
      {"href", svg({}, image("href", path)), Qt::white},
      {"xlink:href", svg({}, image("xlink:href", path)), Qt::white},
      {"file URL", svg({}, image("xlink:href", "file://" + path)), Qt::white},
      {"spaces around", svg({}, image("xlink:href", "  " + path + " ")), Qt::white},
      {"in a group", svg({}, "<g><g>" + image("xlink:href", path) + "</g></g>"), Qt::white},
      {"in defs, used",
       svg({}, "<defs>" + image("id=\"i\" xlink:href", path) +
                   "</defs>"
                   "<use xlink:href=\"#i\"/>"),
       Qt::white},
      {"style sheet", svg("<?xml-stylesheet type=\"text/css\" href=\"" + css + "\"?>\n", {}),
       Qt::white},
      {"inline image",
       svg({}, image("xlink:href", "data:image/png;base64," + inlinePng.toBase64())), Qt::blue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(compressed ? "svgz" : "svg");
      const fs::path file =
          write(compressed ? "picture.svgz" : "picture.svg", compressed ? gzipped(c.svg) : c.svg);
      const render::Picture picture = render::image(file, {100, 100});
      ASSERT_EQ(picture.outcome, render::Outcome::done);
      EXPECT_EQ(picture.image.pixelColor(50, 50), c.colour);
    }
  }
}

// What a drawing holds itself comes out as Qt draws it: leaving out what is
// from outside changes nothing else (entities declared in the document type,
// prefixed names, style sheets in the file, gradients, uses, text).
TEST_F(RendererTest, AnSvgOfItsOwnIsDrawnAsQtDrawsIt) {
  const QByteArray drawings[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
      "  <!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
      "  <!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n"
      "  <!ENTITY accent \"#2a7f62\">\n"
      "]>\n"
      "<!-- made by hand -->\n"
      "<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\" width=\"120\" height=\"80\">"
      "<style type=\"text/css\"><![CDATA[ .b { fill: #3050c0; stroke: black; } ]]></style>"
      "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\">"
      "<stop offset=\"0\" stop-color=\"&accent;\"/><stop offset=\"1\" stop-color=\"#f0c020\"/>"
      "</linearGradient><circle id=\"dot\" r=\"6\" fill=\"red\"/></defs>"
      "<rect width=\"120\" height=\"80\" fill=\"url(#g)\"/>"
      "<rect class=\"b\" x=\"10\" y=\"10\" width=\"30\" height=\"20\"/>"
      "<use xlink:href=\"#dot\" x=\"90\" y=\"20\"/>"
      "<text x=\"10\" y=\"70\" font-size=\"14\">Grüße &amp; &lt;tags&gt;</text>"
      "</svg>\n",
      "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\">"
      "<svg:rect width=\"60\" height=\"30\" fill=\"#c03030\"/>"
      "<svg:ellipse cx=\"30\" cy=\"45\" rx=\"20\" ry=\"10\" fill=\"#3030c0\"/>"
      "</svg:svg>\n",
  };
  for (const QByteArray& drawing : drawings) {
    const fs::path file = write("drawing.svg", drawing);
    QImage expected = QImage(QFile::decodeName(file.c_str()), "svg");
    ASSERT_FALSE(expected.isNull());
    const render::Picture picture = render::image(file, {500, 500});
    ASSERT_EQ(picture.outcome, render::Outcome::done);
    EXPECT_EQ(picture.image.convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
  }
}

// What a renderer that hangs, spins or bombs costs the caller: the time it
// is given, and nothing else.
TEST_F(RendererTest, ARendererThatOverrunsIsKilledAndCostsOnlyItsTime) {
#ifndef TESSEL_HAS_PDF
  GTEST_SKIP() << "built without QtPdf";
#else
  const render::Limits quick{1500ms, 5s, std::uint64_t(1) << 30};
  const render::Limits frugal{20s, 1s, std::uint64_t(1) << 30};
  const struct {
    const char* name;
    QByteArray bytes;
    render::Limits limits;
    render::Outcome sizes;  // of the page sizes
    render::Outcome page;   // of the first page
    double seconds;         // at most, each
  } cases[] = {
      {"self-loop at the deadline", test::selfLoopPdf(), quick, render::Outcome::tooSlow,
       render::Outcome::tooSlow, 2.5},
      {"two-node loop at the deadline", test::twoNodeLoopPdf(), quick, render::Outcome::tooSlow,
       render::Outcome::tooSlow, 2.5},
      // The processor limit ends it long before the deadline.
      {"self-loop out of processor time", test::selfLoopPdf(), frugal, render::Outcome::tooSlow,
       render::Outcome::tooSlow, 3.5},
      // The sizes need no content; inflating half a gigabyte (twice over, as
      // the buffer grows) runs out of address space.
      {"flate bomb", test::flateBombPdf(), quick, render::Outcome::done, render::Outcome::failed,
       2.5},
  };
  for (const auto& c : cases) {
    const fs::path file = write("doc.pdf", c.bytes);
    test::resetPeakResident();
    const qint64 baseline = test::peakResidentKilobytes();
    const double cpuBefore = test::cpuSeconds();
    QElapsedTimer timer;
    for (const bool sizes : {true, false}) {
      timer.restart();
      const render::Outcome outcome = sizes
                                          ? render::pdfPageSizes(file, c.limits).outcome
                                          : render::pdfPage(file, 0, {256, 256}, c.limits).outcome;
      EXPECT_EQ(outcome, sizes ? c.sizes : c.page) << c.name << (sizes ? ", sizes" : ", page");
      EXPECT_LT(timer.elapsed(), c.seconds * 1000) << c.name;
      EXPECT_TRUE(test::childProcesses().empty()) << c.name << ": a renderer was left behind";
    }
    // Waiting cost next to nothing here, and the bomb never came near us.
    EXPECT_LT(test::cpuSeconds() - cpuBefore, 0.3) << c.name;
    EXPECT_LT(test::peakResidentKilobytes() - baseline, 64 * 1024) << c.name;
  }
#endif
}

// The renderer that a looping document keeps busy, once it runs.
pid_t runningRenderer() {
  for (int i = 0; i < 500; ++i) {
    for (const pid_t pid : test::childProcesses()) {
      QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
      if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tessel-render") return pid;
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// The processor time `pid` has used so far, in seconds; 0 once it is gone.
double processorSeconds(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  // After the parenthesised name: state is field 3, utime 14 and stime 15.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

bool gone(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  // The state follows the parenthesised name; a zombie has ended.
  return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

#ifdef TESSEL_HAS_PDF
TEST_F(RendererTest, TheRendererRunsWithItsLimitsAndTheFileAlone) {
  const fs::path loop = write("loop.pdf", test::selfLoopPdf());
  std::atomic<bool> stop{false};
  render::Outcome outcome = render::Outcome::done;
  std::thread waiting([&] {
    outcome = render::pdfPage(loop, 0, {64, 64}, {30s, 7s, std::uint64_t(700) << 20}, [&] {
                return stop.load();
              }).outcome;
  });
  const pid_t renderer = runningRenderer();
  ASSERT_GT(renderer, 0);
  // Looked at once it spins in the document: while it starts, the loader
  // still has libraries of its own open.
  QElapsedTimer started;
  started.start();
  while (processorSeconds(renderer) < 0.2 && started.elapsed() < 10000) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(processorSeconds(renderer), 0.2);
  QFile limits(QStringLiteral("/proc/%1/limits").arg(renderer));
  ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
  const QByteArray table = limits.readAll().simplified();
  EXPECT_TRUE(table.contains("Max cpu time 7 8 seconds")) << table.toStdString();
  EXPECT_TRUE(table.contains("Max address space 734003200 734003200 bytes")) << table.toStdString();
  EXPECT_TRUE(table.contains("Max core file size 0 0 bytes")) << table.toStdString();
  // Its own three descriptors, the first the file, the others a pipe and
  // /dev/null, and nothing else of ours: what more it has open is the file
  // again (QtPdf opens it anew through /proc/self/fd/0).
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(renderer));
  const QStringList open = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  ASSERT_GE(open.size(), 3);
  EXPECT_EQ(open.mid(0, 3), QStringList({"0", "1", "2"}));
  const auto target = [&](const QString& fd) {
    return fs::read_symlink(fds.filePath(fd).toStdString()).native();
  };
  EXPECT_EQ(target("0"), loop.native());
  EXPECT_TRUE(target("1").starts_with("pipe:")) << target("1");
  EXPECT_EQ(target("2"), "/dev/null");
  for (const QString& fd : open.mid(3)) EXPECT_EQ(target(fd), loop.native()) << fd.toStdString();

  // Stopping it ends it at once.
  QElapsedTimer timer;
  timer.start();
  stop = true;
  waiting.join();
  // Well before its 30 s deadline: the waiting side looks at its stop flag
  // every 50 ms.
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_EQ(outcome, render::Outcome::stopped);
  EXPECT_TRUE(gone(renderer));
  EXPECT_TRUE(test::childProcesses().empty());
}

TEST_F(RendererTest, ARendererDiesWithTheProcessThatStartedIt) {
  const fs::path loop = write("loop.pdf", test::selfLoopPdf());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t shelf = ::fork();
  ASSERT_GE(shelf, 0);
  if (shelf == 0) {
    // A shelf that ends, as kill -9 would end it, while its renderer spins.
    std::thread([&] {
      render::pdfPage(loop, 0, {64, 64}, {30s, 30s, std::uint64_t(1) << 30});
    }).detach();
    const pid_t renderer = runningRenderer();
    (void)!::write(ends[1], &renderer, sizeof renderer);
    ::_exit(0);
  }
  ::close(ends[1]);
  pid_t renderer = -1;
  ASSERT_EQ(::read(ends[0], &renderer, sizeof renderer), ssize_t(sizeof renderer));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(shelf, &status, 0), shelf);
  ASSERT_GT(renderer, 0);
  QElapsedTimer timer;
  timer.start();
  while (!gone(renderer) && timer.elapsed() < 2000) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(gone(renderer)) << "the renderer outlived the process that started it";
}
#endif

}  // namespace
}  // namespace tessel
