// The module: QtPdf behind the function table of pdf_module.h.

#include <QPdfDocument>
#include <QPdfView>

#include "pdf/pdf_module.h"

namespace tessel::pdf {
namespace {

Error errorOf(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::None:
      return Error::none;
    case QPdfDocument::Error::FileNotFound:
      return Error::fileNotFound;
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::InvalidFileFormat:
      return Error::unreadable;
    case QPdfDocument::Error::IncorrectPassword:
      return Error::passwordProtected;
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return Error::unsupportedSecurity;
    default:
      return Error::other;
  }
}

QImage renderFirstPage(const QString& path, QSize maxPixels, Error* error) {
  QPdfDocument document;
  *error = errorOf(document.load(path));
  if (*error != Error::none) return {};
  if (document.pageCount() < 1) {
    *error = Error::unreadable;
    return {};
  }
  const QSizeF points = document.pagePointSize(0);
  if (points.isEmpty()) {
    *error = Error::unreadable;
    return {};
  }
  const QSize size =
      points.scaled(QSizeF(maxPixels), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
  QImage page = document.render(0, size);
  if (page.isNull()) *error = Error::other;
  return page;
}

// The document is the view's child, so it outlives ~QPdfView and its closing
// signal would reach the half-destroyed view (a crash in Qt 6.4). Letting go of
// it first breaks that connection.
class PdfView : public QPdfView {
 public:
  using QPdfView::QPdfView;
  ~PdfView() override { setDocument(nullptr); }
};

QWidget* makeView(const QString& path, QWidget* parent, Error* error) {
  auto* view = new PdfView(parent);
  auto* document = new QPdfDocument(view);
  *error = errorOf(document->load(path));
  if (*error != Error::none) {
    delete view;
    return nullptr;
  }
  view->setDocument(document);
  view->setPageMode(QPdfView::PageMode::MultiPage);
  view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  view->setPageSpacing(8);
  return view;
}

constexpr ModuleFunctions kFunctions{kModuleVersion, renderFirstPage, makeView};

}  // namespace
}  // namespace tessel::pdf

extern "C" Q_DECL_EXPORT const tessel::pdf::ModuleFunctions* tessel_pdf_module() {
  return &tessel::pdf::kFunctions;
}
