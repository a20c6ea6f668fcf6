// The module: QtPdf behind the function table of pdf_module.h.

#include <QPdfDocument>

#include "pdf/pdf_module.h"

namespace tessel::pdf {
namespace {

// Turns QtPdf's load errors into those of pdf.h, so that callers of the table need no QtPdf type;
// values without a counterpart become Error::other.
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

QList<QSizeF> pageSizes(const QString& path, Error* error) {
  QPdfDocument document;
  *error = errorOf(document.load(path));
  if (*error != Error::none) return {};
  QList<QSizeF> sizes;
  for (int page = 0; page < document.pageCount(); ++page) {
    sizes.append(document.pagePointSize(page));
  }
  // A document that loads but has no pages counts as unreadable, so an empty list comes with an
  // error.
  if (sizes.isEmpty()) *error = Error::unreadable;
  return sizes;
}

QImage renderPage(const QString& path, int page, QSize maxPixels, Error* error) {
  QPdfDocument document;
  *error = errorOf(document.load(path));
  if (*error != Error::none) return {};
  if (page < 0 || page >= document.pageCount()) {
    *error = Error::unreadable;
    return {};
  }
  const QSizeF points = document.pagePointSize(page);
  // A page without width or height has no aspect to keep.
  if (points.isEmpty()) {
    *error = Error::unreadable;
    return {};
  }
  // A 600 × 800 page with maxPixels 300 × 300 becomes 225 × 300. A 1000 × 1 page fitted into 100 ×
  // 100 gives a height of 0.1, which rounds to 0; expandedTo raises it to 1.
  const QSize size =
      points.scaled(QSizeF(maxPixels), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
  QImage image = document.render(page, size);
  if (image.isNull()) *error = Error::other;
  return image;
}

constexpr ModuleFunctions kFunctions{kModuleVersion, pageSizes, renderPage};

}  // namespace
}  // namespace tessel::pdf

// C linkage keeps the name unmangled, so dlsym finds it by kModuleEntry. The table is a constant
// with static storage, so the caller must not free it.
extern "C" Q_DECL_EXPORT const tessel::pdf::ModuleFunctions* tessel_pdf_module() {
  return &tessel::pdf::kFunctions;
}
