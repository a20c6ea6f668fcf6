// PDF documents, every page one below the other, fitted to the width; the
// pages are pictures made by the renderer process (pdf_pages_view.h).

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

#include "platform/files/files_detail.h"
#include "platform/open_file.h"
#include "preview/pdf_pages_view.h"
#include "preview/render_jobs.h"
#include "preview/viewers.h"
#include "render/protocol.h"

namespace tessel::preview {
namespace {

// The gap above, below and on both sides of each sheet, in logical pixels.
constexpr int kSpacing = 8;
// Pages this far from the ones in view let go of their pictures.
constexpr int kKeptAround = 4;

// Handed out by reference so that setRenderLimits can assign it; jobs take a copy, as they run on
// another thread.
render::Limits& renderLimits() {
  static render::Limits limits;
  return limits;
}

}  // namespace

// The sheets of paper, each with its page's picture once there is one.
class PdfPagesView::Sheets : public QWidget {
 public:
  // Refers to the view's own vector, so a new picture shows at the next paint without copying. The
  // vector may be refilled but must remain the same object.
  Sheets(const std::vector<Page>& pages, QWidget* parent) : QWidget(parent), pages_(pages) {}

  std::vector<QRect> rects;  // of each page

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < rects.size() && i < pages_.size(); ++i) {
      const QRect& sheet = rects[i];
      if (!sheet.intersects(event->rect())) continue;
      const QImage& picture = pages_[i].picture;
      if (picture.isNull()) {
        painter.fillRect(sheet, Qt::white);
      } else {
        // Scales the picture into the sheet: after a resize the old one is stretched until its
        // replacement comes.
        painter.drawImage(QRectF(sheet), picture);
      }
    }
  }

 private:
  const std::vector<Page>& pages_;
};

PdfPagesView::PdfPagesView(const fs::path& file, QWidget* parent)
    : QScrollArea(parent), file_(file), wanted_(std::make_shared<std::atomic<bool>>(true)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Mid);
  sheets_ = new Sheets(pages_, this);
  // The area leaves its widget's size alone by default, so layOut sizes the sheets itself.
  setWidget(sheets_);
  const render::Limits limits = renderLimits();
  offMainThread(
      this, wanted_,
      [file, limits](const render::Stop& stop) { return render::pdfPageSizes(file, limits, stop); },
      [](PdfPagesView& view, const render::PageSizes& sizes) { view.takeSizes(sizes); });
}

PdfPagesView::~PdfPagesView() {
  *wanted_ = false;
}

// Also none after a failure, since fail() empties the pages.
std::optional<int> PdfPagesView::pageCount() const {
  if (pages_.empty()) return std::nullopt;
  return int(pages_.size());
}

QImage PdfPagesView::pagePicture(int page) const {
  if (page < 0 || size_t(page) >= pages_.size()) return {};
  return pages_[size_t(page)].picture;
}

void PdfPagesView::setRenderLimits(const render::Limits& limits) {
  renderLimits() = limits;
}

void PdfPagesView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  layOut();
}

void PdfPagesView::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  renderNext();
}

void PdfPagesView::takeSizes(const render::PageSizes& sizes) {
  if (failed_) return;
  if (sizes.outcome != render::Outcome::done) {
    fail(sizes.outcome, sizes.error);
    return;
  }
  pages_.clear();
  // The width stays 0, which matches no request, so renderNext will ask for the page.
  for (const QSizeF& points : sizes.sizes) pages_.push_back({points, {}});
  layOut();
}

void PdfPagesView::takePicture(int page, int width, const render::Picture& picture) {
  // Cleared before any return, as renderNext starts nothing while it is set.
  busy_ = false;
  if (failed_) return;
  // A page that cannot be drawn is a document that cannot be shown.
  if (picture.outcome != render::Outcome::done) {
    fail(picture.outcome, picture.error);
    return;
  }
  if (page >= 0 && size_t(page) < pages_.size()) {
    pages_[size_t(page)].picture = picture.image;
    // The width asked for, not the picture's own: a picture that comes back at another size is not
    // requested again and again.
    pages_[size_t(page)].width = width;
    if (sheets_ && size_t(page) < sheets_->rects.size()) sheets_->update(sheets_->rects[page]);
  }
  // Keeps the chain going. If the view was resized meanwhile, the width just stored no longer
  // matches and this same page is asked for again.
  renderNext();
}

void PdfPagesView::fail(render::Outcome outcome, std::error_code error) {
  // Set before the widgets are swapped: that can scroll the area, and renderNext then returns at
  // once.
  failed_ = true;
  *wanted_ = false;
  static const QMimeType type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf"));
  setWidgetResizable(true);
  // The card as it shows elsewhere, on the window's own background.
  viewport()->setBackgroundRole(QPalette::Window);
  // Deletes the sheets.
  setWidget(makeInfoCard(
      file_, type,
      reasonFor(file_, outcome, error, "because it isn’t a PDF document that can be read."),
      nullptr));
  // setWidget has deleted the sheets; null makes layOut and renderNext return early.
  sheets_ = nullptr;
  pages_.clear();
}

void PdfPagesView::layOut() {
  if (!sheets_ || pages_.empty()) return;
  // Stacks the pages and returns the total height, bottom gap included; with null rects it only
  // measures. At width 816 a page of 600 by 800 points becomes 800 by 1067 and starts at y 8, so
  // the next starts at 1083.
  const auto heights = [&](int width, std::vector<QRect>* rects) {
    int y = kSpacing;
    const int pageWidth = std::max(1, width - 2 * kSpacing);
    for (const Page& page : pages_) {
      const int height =
          std::max(1, qRound(pageWidth * page.points.height() / page.points.width()));
      if (rects) rects->push_back(QRect(kSpacing, y, pageWidth, height));
      y += height + kSpacing;
    }
    return y;
  };
  // The width without the scroll bar, and with it when the pages then do
  // not fit: so the bar's coming does not change whether it is needed.
  int width = contentsRect().width();
  if (heights(width, nullptr) > contentsRect().height()) {
    width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  }
  // heights() appends, so the old rectangles must go first to keep one per page, in page order.
  sheets_->rects.clear();
  const int total = heights(width, &sheets_->rects);
  sheets_->resize(width, total);
  sheets_->update();
  renderNext();
}

// Starts at most one job; takePicture calls back here for the next. The size check guards the
// indexing of rects by page below.
void PdfPagesView::renderNext() {
  if (busy_ || failed_ || !sheets_ || sheets_->rects.size() != pages_.size()) return;
  // In view, and half a view's height beyond it either way.
  const int top = verticalScrollBar()->value();
  const int height = viewport()->height();
  // Scrolled to 1000 in a view 600 high, this spans 700 to 1900.
  const QRect wanted(0, top - height / 2, sheets_->width(), height * 2);
  int first = -1, last = -1;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!sheets_->rects[i].intersects(wanted)) continue;
    if (first < 0) first = int(i);
    last = int(i);
  }
  if (first < 0) return;
  // With pages 10 to 12 wanted, 6 to 16 keep their pictures. The others keep only their size in
  // points, which layOut needs, and width 0 makes them be asked for again.
  for (int i = 0; i < int(pages_.size()); ++i) {
    if (i < first - kKeptAround || i > last + kKeptAround)
      pages_[size_t(i)] = {pages_[size_t(i)].points, {}, 0};
  }
  const qreal ratio = devicePixelRatioF();
  for (int i = first; i <= last; ++i) {
    const QRect& sheet = sheets_->rects[size_t(i)];
    // Device pixels: a sheet 800 wide at ratio 1.5 asks for 1200. The height is only an upper
    // bound.
    const QSize box(qRound(sheet.width() * ratio), render::protocol::kMaxSide);
    if (pages_[size_t(i)].width == box.width()) continue;
    busy_ = true;
    const render::Limits limits = renderLimits();
    offMainThread(
        this, wanted_,
        [file = file_, i, box, limits](const render::Stop& stop) {
          // Works on copies alone, since the view belongs to the main thread and may go while the
          // page is rendered.
          return render::pdfPage(file, i, box, limits, stop);
        },
        [i, width = box.width()](PdfPagesView& view, const render::Picture& picture) {
          view.takePicture(i, width, picture);
        });
    return;
  }
}

Result<QWidget*> makePdfView(const fs::path& file, QWidget* parent) {
  // Opened only to learn whether it can be: the view gets the path, and an error here makes the
  // caller show the card with the reason.
  const auto input = openForReading(file);
  if (!input) return input.error();
  return static_cast<QWidget*>(new PdfPagesView(file, parent));
}

}  // namespace tessel::preview
