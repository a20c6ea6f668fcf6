/*
 * Checks that PDF support sits in a separate module which is loaded at run time when first asked
 * for, and that rendering and viewing report why they fail. The loading test looks at the
 * process's own memory map, so it has to run before any test that touches PDF. Both tests write
 * their input into a temporary directory of their own. Built without TESSEL_HAS_PDF, just the
 * unavailable path is checked.
 */
#include "pdf/pdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace tessel {
namespace {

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
    // Declared after the writer and so destroyed before it: painting ends first, and the file is
    // complete once this function returns.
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
  EXPECT_TRUE(pdf::renderFirstPage(writeLetter(), {100, 100}, &error).isNull());
  EXPECT_EQ(error, pdf::Error::unavailable);
#else
  // This call alone must load both libraries, as nothing else runs before the two checks.
  ASSERT_TRUE(pdf::available());
  EXPECT_TRUE(mapped("libQt6Pdf"));
  EXPECT_TRUE(mapped("libtessel_pdf"));
#endif
}

#ifdef TESSEL_HAS_PDF
TEST_F(PdfTest, TheFirstPageFitsTheBoxAndAnythingElseSaysWhy) {
  // Starts as other, so the success check below passes only if the call itself writes none.
  pdf::Error error = pdf::Error::other;
  const QImage page = pdf::renderFirstPage(writeLetter(), {200, 200}, &error);
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(error, pdf::Error::none);
  EXPECT_EQ(page.height(), 200);
  // Height is the limit for A4 in a square box: 200 * 210 / 297 gives 141.
  EXPECT_NEAR(page.width(), 200 * 210 / 297, 1);
  EXPECT_LT(page.pixelColor(page.width() / 2, 10).lightness(), 60);
  // Row 190 lies below the black quarter, which ends near row 50; the all-black second page would
  // fail here.
  EXPECT_NE(page.pixelColor(page.width() / 2, page.height() - 10), QColor(Qt::black));

  QFile fake(file("fake.pdf"));
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("this is not a PDF");
  fake.close();
  const struct {
    QString path;
    pdf::Error error;
  } cases[] = {{file("fake.pdf"), pdf::Error::unreadable},
               {file("missing.pdf"), pdf::Error::fileNotFound}};
  for (const auto& c : cases) {
    error = pdf::Error::none;
    EXPECT_TRUE(pdf::renderFirstPage(c.path, {200, 200}, &error).isNull());
    EXPECT_EQ(error, c.error) << c.path.toStdString();
    auto view = std::unique_ptr<QWidget>(pdf::makeView(c.path, nullptr, &error));
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(error, c.error) << c.path.toStdString();
  }
  auto view = std::unique_ptr<QWidget>(pdf::makeView(writeLetter(), nullptr, &error));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(error, pdf::Error::none);
  EXPECT_TRUE(view->inherits("QPdfView"));
}
#endif

}  // namespace
}  // namespace tessel
