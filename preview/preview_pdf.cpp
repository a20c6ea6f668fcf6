// PDF documents, every page one below the other, fitted to the width.

#include <QFile>
#include <QWidget>

#include "preview/preview_parts.h"

#ifdef TESSEL_HAS_PDF
#include <QPdfDocument>
#include <QPdfView>
#endif

namespace tessel::preview {

#ifdef TESSEL_HAS_PDF
namespace {

// The document is the view's child, so it outlives ~QPdfView and its closing
// signal would reach the half-destroyed view (a crash in Qt 6.4). Letting go of
// it first breaks that connection.
class PdfView : public QPdfView {
 public:
  using QPdfView::QPdfView;
  ~PdfView() override { setDocument(nullptr); }
};

QString reasonFor(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::FileNotFound:
      return QStringLiteral("because it doesn’t exist.");
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::InvalidFileFormat:
      return QStringLiteral("because it isn’t a PDF document that can be read.");
    case QPdfDocument::Error::IncorrectPassword:
      return QStringLiteral("because it is protected by a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QStringLiteral("because its protection isn’t supported.");
    default:
      return QStringLiteral("because it couldn’t be read.");
  }
}

}  // namespace

Result<QWidget*> makePdfView(const fs::path& file, QWidget* parent) {
  auto* view = new PdfView(parent);
  auto* document = new QPdfDocument(view);
  const QPdfDocument::Error error = document->load(QFile::decodeName(file.c_str()));
  if (error != QPdfDocument::Error::None) {
    delete view;
    return previewError(file, reasonFor(error));
  }
  view->setDocument(document);
  view->setPageMode(QPdfView::PageMode::MultiPage);
  view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  view->setPageSpacing(8);
  return static_cast<QWidget*>(view);
}
#else
Result<QWidget*> makePdfView(const fs::path&, QWidget*) {
  return static_cast<QWidget*>(nullptr);
}
#endif

}  // namespace tessel::preview
