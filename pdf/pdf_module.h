#pragma once

// What the PDF module hands its loader: one table of functions, found by
// name, so that nothing of QtPdf appears in the program's own symbols.

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "pdf/pdf.h"

namespace tessel::pdf {

// Raised whenever the table changes; a module of another version is not used.
inline constexpr int kModuleVersion = 2;
inline constexpr const char* kModuleEntry = "tessel_pdf_module";

struct ModuleFunctions {
  int version;
  QList<QSizeF> (*pageSizes)(const QString& path, Error* error);
  QImage (*renderPage)(const QString& path, int page, QSize maxPixels, Error* error);
};

using ModuleEntry = const ModuleFunctions* (*)();

}  // namespace tessel::pdf
