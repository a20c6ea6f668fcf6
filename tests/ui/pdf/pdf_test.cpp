/*
 * Exercises page sizes, page rendering and error codes of the PDF functions on a two-page document
 * that the fixture writes with QPdfWriter. One test reads the process's own memory map around the
 * first request for PDF, so it must run before anything else in the binary asks for it. Builds
 * without TESSEL_HAS_PDF check only that the functions report themselves unavailable.
 */
#include "pdf/pdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace tessel {
namespace {

// Searches the map as plain text, so part of a library's file name is enough. False also when the
// map can't be opened.
bool mapped(const char* library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(library);
}

class PdfTest : public ::testing::Test {
 protected:
  QString file(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  // A4, its upper quarter black, then a second page all black.
  QString writeLetter() const {
    const QString path = file("letter.pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Declared after the writer, so destroyed before it: the file is complete by the time the
    // caller gets the path.
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(QRect(page.left(), page.top(), page.width(), page.height() / 4), Qt::black);
    writer.newPage();
    painter.fillRect(page, Qt::black);
    return path;
  }

  QTemporaryDir dir_;
};

// The first test of the binary, so that nothing has asked for PDF before.
TEST_F(PdfTest, QtPdfIsMappedOnlyOnceAPdfIsAskedFor) {
  EXPECT_FALSE(mapped("libQt6Pdf")) << "linked into the program instead of the module";
  EXPECT_FALSE(mapped("libtessel_pdf"));
#ifndef TESSEL_HAS_PDF
  EXPECT_FALSE(pdf::available());
  pdf::Error error = pdf::Error::none;
  // A valid document, so the error can't be blamed on the file.
  EXPECT_TRUE(pdf::renderPage(writeLetter(), 0, {100, 100}, &error).isNull());
  EXPECT_EQ(error, pdf::Error::unavailable);
#else
  // Must precede the two checks below, as this call is what brings the libraries in.
  ASSERT_TRUE(pdf::available());
  EXPECT_TRUE(mapped("libQt6Pdf"));
  EXPECT_TRUE(mapped("libtessel_pdf"));
#endif
}

#ifdef TESSEL_HAS_PDF
TEST_F(PdfTest, PagesFitTheBoxAndAnythingElseSaysWhy) {
  // Starts at a wrong value, so that finding none proves the call set it.
  pdf::Error error = pdf::Error::other;
  const QString letter = writeLetter();
  const QList<QSizeF> sizes = pdf::pageSizes(letter, &error);
  EXPECT_EQ(error, pdf::Error::none);
  ASSERT_EQ(sizes.size(), 2);
  for (const QSizeF& size : sizes) {
    EXPECT_NEAR(size.width(), 595.3, 1);  // A4 in points
    EXPECT_NEAR(size.height(), 841.9, 1);
  }

  error = pdf::Error::other;
  const QImage first = pdf::renderPage(letter, 0, {200, 200}, &error);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(error, pdf::Error::none);
  // The height is the tighter side of a square box: 200 high gives 200 × 210 / 297, about 141
  // wide.
  EXPECT_EQ(first.height(), 200);
  EXPECT_NEAR(first.width(), 200 * 210 / 297, 1);
  // Row 10 lies in the black quarter, rows 0 to 49; row 190 lies below it.
  EXPECT_LT(first.pixelColor(first.width() / 2, 10).lightness(), 60);
  EXPECT_NE(first.pixelColor(first.width() / 2, first.height() - 10), QColor(Qt::black));
  // The second page is black all over.
  const QImage second = pdf::renderPage(letter, 1, {100, 400}, &error);
  ASSERT_FALSE(second.isNull());
  // Here the width binds: 100 wide needs about 141 rows of the 400 allowed.
  EXPECT_EQ(second.width(), 100);
  EXPECT_EQ(second.pixelColor(50, second.height() - 10), QColor(Qt::black));

  QFile fake(file("fake.pdf"));
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("this is not a PDF");
  fake.close();
  const struct {
    QString path;
    int page;
    pdf::Error error;
  } cases[] = {{file("fake.pdf"), 0, pdf::Error::unreadable},
               {file("missing.pdf"), 0, pdf::Error::fileNotFound},
               {letter, 2, pdf::Error::unreadable},
               {letter, -1, pdf::Error::unreadable}};
  for (const auto& c : cases) {
    error = pdf::Error::none;
    EXPECT_TRUE(pdf::renderPage(c.path, c.page, {200, 200}, &error).isNull());
    EXPECT_EQ(error, c.error) << c.path.toStdString() << " page " << c.page;
    // pageSizes() takes no page number, and would succeed for the letter.
    if (c.page != 0) continue;
    error = pdf::Error::none;
    EXPECT_TRUE(pdf::pageSizes(c.path, &error).isEmpty());
    EXPECT_EQ(error, c.error) << c.path.toStdString();
  }
}
#endif

}  // namespace
}  // namespace tessel
