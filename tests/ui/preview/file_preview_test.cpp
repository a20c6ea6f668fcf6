// The file viewer: which viewer a type gets, images fitted to the window,
// text read-only and cut at the limit, and the card for everything else.

#include <sys/stat.h>

#include <cerrno>

#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "preview/preview.h"
#include "preview/viewers.h"
#include "test_files.h"
#include "tests/support/temporary_folder.h"

#include "preview/pdf_pages_view.h"
#include "render/renderer.h"
#include "tests/support/malformed_files.h"
#include "tests/support/process_probe.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::settle;
using test::tempPath;
using test::write;

// Runs the event loop until `done` holds or `msecs` have passed.
bool eventually(const std::function<bool()>& done, int msecs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > msecs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class FilePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // The viewer inside a window of the given size, laid out and shown.
  QWidget* show(const fs::path& file, QSize size = {560, 420}) {
    host_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = makeFilePreview(file, host_.get());
    layout->addWidget(view);
    host_->resize(size);
    host_->show();
    settle();
    return view;
  }

  fs::path path(const char* name) const { return tempPath(dir_) / name; }

  test::TemporaryFolder dir_;
  std::unique_ptr<QWidget> host_;
};

TEST(PreviewKindTest, EachTypeGetsItsViewer) {
  const QMimeDatabase db;
#ifdef TESSEL_HAS_PDF
  const PreviewKind pdf = PreviewKind::pdf;
#else
  const PreviewKind pdf = PreviewKind::card;
#endif
  const struct {
    const char* type;
    PreviewKind kind;
    bool monospace;
  } cases[] = {
      {"image/png", PreviewKind::image, false},
      {"image/jpeg", PreviewKind::image, false},
      {"application/pdf", pdf, false},
      {"text/plain", PreviewKind::text, false},
      {"text/markdown", PreviewKind::text, false},
      {"text/x-c++src", PreviewKind::text, true},
      {"application/json", PreviewKind::text, true},
      {"application/x-shellscript", PreviewKind::text, true},
      {"application/xml", PreviewKind::text, true},
      {"application/octet-stream", PreviewKind::card, false},
      {"application/zip", PreviewKind::card, false},
  };
  for (const auto& c : cases) {
    const QMimeType type = db.mimeTypeForName(QString::fromLatin1(c.type));
    ASSERT_TRUE(type.isValid()) << c.type;
    EXPECT_EQ(previewKindFor(type), c.kind) << c.type;
    if (c.kind == PreviewKind::text) {
      EXPECT_EQ(prefersMonospace(type), c.monospace) << c.type;
    }
  }
}

TEST(PreviewSizeTextTest, BytesAndRoundedSizes) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1.0 kB (1,000 bytes)"},
      {12'345'678, "12.3 MB (12,345,678 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(preview::sizeText(c.bytes), QLatin1String(c.text));
  QLocale::setDefault(QLocale::c());
}

// Red where the image is drawn: the centre always, the margins only when the
// image is not fitted to the window.
bool isRed(const QImage& shot, int x, int y) {
  const QColor c = shot.pixelColor(x * shot.width() / shot.deviceIndependentSize().width(),
                                   y * shot.height() / shot.deviceIndependentSize().height());
  return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

TEST_F(FilePreviewTest, ImageFitsTheWindowKeepingItsShapeAndFollowsResizing) {
  QImage picture(1200, 600, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QFile::decodeName(path("wide.png").c_str())));

  QWidget* view = show(path("wide.png"));
  // 1200 × 600 fitted into 560 × 420 is 560 × 280, from y = 70 to 350.
  ASSERT_TRUE(eventually([&] { return isRed(view->grab().toImage(), 280, 210); }));
  QImage shot = view->grab().toImage();
  EXPECT_TRUE(isRed(shot, 280, 210));
  EXPECT_TRUE(isRed(shot, 2, 72));
  EXPECT_TRUE(isRed(shot, 557, 347));
  EXPECT_FALSE(isRed(shot, 280, 60));
  EXPECT_FALSE(isRed(shot, 280, 360));

  // Wider than the image: 1200 × 600 at natural size, centred in 1400 × 700.
  host_->resize(1400, 700);
  settle();
  shot = view->grab().toImage();
  EXPECT_TRUE(isRed(shot, 102, 52));
  EXPECT_FALSE(isRed(shot, 98, 350));
  EXPECT_FALSE(isRed(shot, 700, 48));
}

// The card that a view whose renderer failed has become, once it has.
const QLabel* reasonOnTheCard(QWidget* view) {
  const QWidget* card = nullptr;
  if (!eventually([&] {
        card = view->objectName() == QLatin1String("infoCard")
                   ? view
                   : view->findChild<QWidget*>(QStringLiteral("infoCard"));
        return card != nullptr;
      })) {
    return nullptr;
  }
  return card->findChild<QLabel*>(QStringLiteral("reason"));
}

TEST_F(FilePreviewTest, DamagedImageGetsTheCardWithTheReason) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"broken.png", QByteArray("\x89PNG\r\n\x1a\n not really", 19)},
      {"truncated.png", test::truncatedPng()},
      {"huffman.jpg", test::bogusHuffmanJpeg()},
      {"oversized.gif", test::oversizedGif()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(path(c.name), c.bytes);
    const QLabel* reason = reasonOnTheCard(show(path(c.name)));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(),
              QStringLiteral("“%1” couldn’t be opened because its image data can’t be read.")
                  .arg(QLatin1String(c.name)));
  }
}

// An image is decoded in a renderer process, never here: a large one keeps
// neither the window waiting nor the main thread (it goes on ticking) while
// it is made, and it comes fitted to the window all the same.
TEST_F(FilePreviewTest, AnImageIsMadeApartWhileTheWindowGoesOn) {
  QImage large(7000, 7000, QImage::Format_RGB32);
  for (int y = 0; y < large.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(large.scanLine(y));
    for (int x = 0; x < large.width(); ++x) row[x] = qRgb(200 + (x * y) % 56, (x ^ y) % 40, 20);
  }
  ASSERT_TRUE(large.save(QFile::decodeName(path("large.png").c_str()), "png", 9));
  QElapsedTimer timer;
  timer.start();
  qint64 longestGap = 0, last = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, timer.elapsed() - last);
    last = timer.elapsed();
  });
  tick.start(20);
  QWidget* view = show(path("large.png"));
  ASSERT_TRUE(eventually([&] { return isRed(view->grab().toImage(), 280, 210); }, 8000));
  EXPECT_LT(longestGap, 250) << "the main thread was held";
  EXPECT_TRUE(test::childProcesses().empty());
}

// What the renderer's limits allow is all an image may take: one that needs
// more time says so on the card, and its renderer does not outlive it.
TEST_F(FilePreviewTest, AnImageThatTakesTooLongSaysItCannotBeShown) {
  using namespace std::chrono_literals;
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QFile::decodeName(path("slow.png").c_str())));
  preview::setImageRenderLimits({1ms, 5s, std::uint64_t(1) << 30});
  const QLabel* reason = reasonOnTheCard(show(path("slow.png")));
  preview::setImageRenderLimits({});
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->text(),
            QStringLiteral("“slow.png” couldn’t be opened because reading it took too long."));
  EXPECT_TRUE(eventually([] { return test::childProcesses().empty(); }, 2000));
}

// A drawing shows only what its file holds: not a picture of the user's that
// it names by its path.
TEST_F(FilePreviewTest, ADrawingShowsNothingItNamesFromOutside) {
  QImage red(100, 100, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QFile::decodeName(path("secret.png").c_str())));
  write(path("drawing.svg"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"200\" height=\"200\"><rect width=\"200\" height=\"200\" fill=\"#2040c0\"/>"
        "<image x=\"0\" y=\"0\" width=\"200\" height=\"200\" xlink:href=\"" +
            QByteArray(path("secret.png").c_str()) + "\"/></svg>\n");
  QWidget* view = show(path("drawing.svg"));
  const auto blue = [&] {
    const QColor c = view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
    return c.blue() > 150 && c.red() < 80;
  };
  ASSERT_TRUE(eventually(blue));
  EXPECT_FALSE(isRed(view->grab().toImage(), view->width() / 2, view->height() / 2));
}

TEST_F(FilePreviewTest, TextIsReadOnlyAndCutAtTheLimit) {
  constexpr qint64 limit = kTextPreviewLimit;
  const QByteArray e = QByteArray("\xc3\xa9");  // "é", two bytes
  const struct {
    const char* name;
    QByteArray bytes;
    int shownCharacters;  // line breaks not counted: long lines are broken
    bool note;
  } cases[] = {
      {"short.txt", "hello\nworld\n", 10, false},
      {"exact.txt", QByteArray(limit, 'a'), int(limit), false},
      {"long.txt", QByteArray(limit + 10, 'a'), int(limit), true},
      // The limit falls inside the last character: it is left out, not
      // shown as a replacement mark.
      {"split.txt", QByteArray(limit - 1, 'a') + e + "tail", int(limit - 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(path(c.name), c.bytes);
    QWidget* view = show(path(c.name));
    const auto* editor = view->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isReadOnly());
    const QString text = editor->toPlainText();
    EXPECT_EQ(QString(text).remove(u'\n').size(), c.shownCharacters);
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    const auto* note = view->findChild<QLabel*>(QStringLiteral("truncationNote"));
    EXPECT_EQ(note != nullptr, c.note);
    if (note) {
      EXPECT_TRUE(note->text().contains(QStringLiteral("1,048,576 bytes")));
    }
  }
}

// A name that is not UTF-8 shows its own file: read through a text path it
// would be the neighbour whose name has U+FFFD in its place, or nothing.
TEST_F(FilePreviewTest, ANameThatIsNotUtf8ShowsItsOwnFile) {
  const auto place = [&](const char* written, const std::string& name) {
    fs::rename(path(written), tempPath(dir_) / name);
    return tempPath(dir_) / name;
  };
  write(path("a"), "mine\n");
  write(path("b"), "the neighbour's\n");
  const fs::path text = place("a", "caf\xe9.txt");
  place("b", "caf\xef\xbf\xbd.txt");
  write(path("c"), "alone\n");
  const fs::path alone = place("c", "seul\xe9.txt");
  for (const auto& [file, shown] : {std::pair{text, "mine\n"}, std::pair{alone, "alone\n"}}) {
    const auto* editor = show(file)->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr) << file;
    EXPECT_EQ(editor->toPlainText(), shown);
  }

  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QFile::decodeName(path("d.png").c_str())));
  write(path("e"), "not a picture");
  const fs::path image = place("d.png", "pic\xe9.png");
  place("e", "pic\xef\xbf\xbd.png");
  QWidget* view = show(image);
  EXPECT_NE(view->objectName(), QLatin1String("infoCard"));
  EXPECT_TRUE(eventually([&] { return isRed(view->grab().toImage(), 280, 210); }));

#ifdef TESSEL_HAS_PDF
  for (const auto& [written, pages] : {std::pair{"f.pdf", 3}, std::pair{"g.pdf", 1}}) {
    QPdfWriter writer(QFile::decodeName(path(written).c_str()));
    QPainter painter(&writer);
    for (int page = 1; page < pages; ++page) writer.newPage();
  }
  const fs::path pdf = place("f.pdf", "doc\xe9.pdf");
  place("g.pdf", "doc\xef\xbf\xbd.pdf");
  auto* pdfView = dynamic_cast<preview::PdfPagesView*>(show(pdf));
  ASSERT_NE(pdfView, nullptr);
  ASSERT_TRUE(eventually([&] { return pdfView->pageCount() || pdfView->failed(); }));
  EXPECT_EQ(pdfView->pageCount(), 3);
#endif
}

TEST_F(FilePreviewTest, SourceCodeIsShownInAFixedWidthFont) {
  write(path("main.cpp"), "int main() { return 0; }\n");
  write(path("notes.txt"), "Buy milk.\n");
  const auto* code = show(path("main.cpp"))->findChild<QPlainTextEdit*>();
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(QFontInfo(code->font()).fixedPitch());
  EXPECT_EQ(code->lineWrapMode(), QPlainTextEdit::NoWrap);
  const auto* prose = show(path("notes.txt"))->findChild<QPlainTextEdit*>();
  ASSERT_NE(prose, nullptr);
  EXPECT_EQ(prose->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(FilePreviewTest, UnknownBinaryGetsTheCardWithKindAndSize) {
  const fs::path file = path("blob.bin");
  write(file, QByteArray("\x00\x01\x02", 3));
  ASSERT_EQ(::truncate(file.c_str(), 12'345'678), 0);
  QWidget* view = show(file);
  EXPECT_EQ(view->objectName(), QLatin1String("infoCard"));
  const QString kind = QMimeDatabase().mimeTypeForFile(QFile::decodeName(file.c_str())).comment();
  ASSERT_FALSE(kind.isEmpty());
  const auto text = [&](const char* name) {
    const auto* line = view->findChild<QLabel*>(QString::fromLatin1(name));
    return line ? line->text() : QStringLiteral("<missing>");
  };
  EXPECT_EQ(text("name"), QLatin1String("blob.bin"));
  EXPECT_EQ(text("kind"), kind);
  EXPECT_EQ(text("size"), QLatin1String("12.3 MB (12,345,678 bytes)"));
  EXPECT_FALSE(text("modified").isEmpty());
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("reason")), nullptr);
}

TEST_F(FilePreviewTest, FilesThatCannotBeReadGetTheCardWithTheReason) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* reason;  // nullptr: a card without a reason
  } cases[] = {
      {"missing.txt", "“missing.txt” couldn’t be opened because it doesn’t exist."},
      // Never opened for reading: that would wait for a writer for ever.
      {"pipe", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* view = show(path(c.name));
    EXPECT_EQ(view->objectName(), QLatin1String("infoCard"));
    const auto* reason = view->findChild<QLabel*>(QStringLiteral("reason"));
    if (c.reason) {
      ASSERT_NE(reason, nullptr);
      EXPECT_EQ(reason->text(), QString::fromUtf8(c.reason));
    } else {
      EXPECT_EQ(reason, nullptr);
    }
  }
}

TEST_F(FilePreviewTest, AViewerThatCannotShowAFileReportsItsErrorCode) {
  using View = Result<QWidget*> (*)(const fs::path&, QWidget*);
  const struct {
    const char* name;
    View view;
    std::error_code code;
  } cases[] = {
      {"missing.png", preview::makeImageView, errnoCode(ENOENT)},
      // An image's or a PDF's view fails later, once its renderer has
      // answered: see the damaged image, and the pages view's tests below.
  };
  QWidget parent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<QWidget*> view = c.view(path(c.name), &parent);
    ASSERT_FALSE(view.ok());
    EXPECT_EQ(view.error().code, c.code) << view.error().code.message();
    EXPECT_EQ(view.error().path, path(c.name).string());
  }
}

TEST_F(FilePreviewTest, FileWithoutReadPermissionGetsTheCardWithTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path file = write(path("secret.txt"), "top secret\n");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  ASSERT_EQ(::chmod(tempPath(dir_).c_str(), 0755), 0);
  const test::ChildFoldersInside inside(dir_);
  EXPECT_EXIT(
      {
        test::becomeNobody();
        QWidget* view = show(file);
        const auto* reason = view->findChild<QLabel*>(QStringLiteral("reason"));
        const bool right = view->objectName() == QLatin1String("infoCard") && reason &&
                           reason->text() == QStringLiteral(
                                                 "“secret.txt” couldn’t be opened because you "
                                                 "don’t have permission to access it.");
        _exit(right ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#ifdef TESSEL_HAS_PDF
TEST_F(FilePreviewTest, PdfShowsAllItsPagesOneBelowTheOther) {
  // Three pages, the middle one black all over.
  {
    QPdfWriter writer(QFile::decodeName(path("three.pdf").c_str()));
    QPainter painter(&writer);
    for (int page = 1; page <= 3; ++page) {
      if (page == 2) painter.fillRect(painter.viewport(), Qt::black);
      painter.drawText(QPointF(100, 100), QStringLiteral("Page %1").arg(page));
      if (page < 3) writer.newPage();
    }
  }
  auto* view = dynamic_cast<preview::PdfPagesView*>(show(path("three.pdf")));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(eventually([&] { return view->pageCount() || view->failed(); }));
  ASSERT_EQ(view->pageCount(), 3);
  // The first page, at the width it is shown at; the pages are taller
  // together than the window, so the view scrolls.
  ASSERT_TRUE(eventually([&] { return !view->pagePicture(0).isNull(); }));
  const QImage first = view->pagePicture(0);
  EXPECT_NEAR(first.width(), (view->viewport()->width() - 16) * view->devicePixelRatioF(), 1);
  EXPECT_NEAR(double(first.height()) / first.width(), 297.0 / 210, 0.02);
  EXPECT_GT(view->verticalScrollBar()->maximum(), 2 * view->viewport()->height());
  // Scrolled to where the second page ends, 8 points above the third: the
  // two come in turn, the black one above the last.
  const double ratio = view->devicePixelRatioF();
  const int pageHeight = qRound(first.height() / ratio);
  const int secondEnds = 8 + 2 * pageHeight + 8;
  view->verticalScrollBar()->setValue(secondEnds - view->viewport()->height() / 2);
  ASSERT_TRUE(eventually([&] { return !view->pagePicture(2).isNull(); }));
  ASSERT_TRUE(eventually([&] { return !view->pagePicture(1).isNull(); }));
  const QImage middle = view->pagePicture(1);
  EXPECT_EQ(middle.pixelColor(middle.width() / 2, middle.height() / 2), QColor(Qt::black));
  const QImage shot = view->viewport()->grab().toImage();
  const int centre = int(shot.height() / 2);
  const int x = shot.width() / 2;
  EXPECT_LT(shot.pixelColor(x, centre - int(20 * ratio)).lightness(), 40);
  EXPECT_GT(shot.pixelColor(x, centre + int(20 * ratio)).lightness(), 230);

  write(path("fake.pdf"), "this is not a PDF");
  auto* fake = dynamic_cast<preview::PdfPagesView*>(show(path("fake.pdf")));
  ASSERT_NE(fake, nullptr);
  ASSERT_TRUE(eventually([&] { return fake->failed(); }));
  const auto* card = fake->findChild<QWidget*>(QStringLiteral("infoCard"));
  ASSERT_NE(card, nullptr);
  const auto* reason = card->findChild<QLabel*>(QStringLiteral("reason"));
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->text(),
            QStringLiteral("“fake.pdf” couldn’t be opened because it isn’t a PDF document that "
                           "can be read."));
}

// A document that makes its renderer spin neither holds the window (the main
// thread goes on, ticking) nor stays: the view says it cannot show it.
TEST_F(FilePreviewTest, APdfThatHangsItsRendererSaysItCannotBeShown) {
  using namespace std::chrono_literals;
  preview::PdfPagesView::setRenderLimits({1500ms, 5s, std::uint64_t(1) << 30});
  const struct {
    const char* name;
    QByteArray bytes;
    const char* why;
  } cases[] = {
      {"self-loop.pdf", test::selfLoopPdf(), "because reading it took too long."},
      {"two-node-loop.pdf", test::twoNodeLoopPdf(), "because reading it took too long."},
      // Its sizes come, its page runs out of memory.
      {"flate-bomb.pdf", test::flateBombPdf(), "because it couldn’t be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(path(c.name), c.bytes);
    test::resetPeakResident();
    const qint64 baseline = test::peakResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    auto* view = dynamic_cast<preview::PdfPagesView*>(show(path(c.name)));
    ASSERT_NE(view, nullptr);
    EXPECT_LT(timer.elapsed(), 1000) << "the preview waited for its renderer";
    qint64 longestGap = 0, last = timer.elapsed();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, timer.elapsed() - last);
      last = timer.elapsed();
    });
    tick.start(20);
    ASSERT_TRUE(eventually([&] { return view->failed(); }, 5000));
    EXPECT_LT(timer.elapsed(), 4000);
    // A held main thread would be held for the renderer's 1.5 s at least.
    EXPECT_LT(longestGap, 1000) << "the main thread was held";
    EXPECT_LT(test::peakResidentKilobytes() - baseline, 64 * 1024);
    const auto* reason = view->findChild<QLabel*>(QStringLiteral("reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), QStringLiteral("“%1” couldn’t be opened %2")
                                  .arg(QLatin1String(c.name), QString::fromUtf8(c.why)));
    EXPECT_TRUE(test::childProcesses().empty());
  }
  EXPECT_FALSE(test::mapped("libQt6Pdf"));
  preview::PdfPagesView::setRenderLimits({});
}

TEST_F(FilePreviewTest, ClosingAPdfPreviewEndsItsRenderer) {
  write(path("loop.pdf"), test::selfLoopPdf());
  show(path("loop.pdf"));
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(eventually([] { return !test::childProcesses().empty(); }, 3000));
  host_.reset();
  timer.restart();
  ASSERT_TRUE(eventually([] { return test::childProcesses().empty(); }, 2000));
  EXPECT_LT(timer.elapsed(), 1000);
}
#endif

}  // namespace
}  // namespace tessel
