#pragma once

// What the PDF module hands its loader: one table of functions, found by
// name, so that nothing of QtPdf appears in the program's own symbols.

#include <QImage>
#include <QSize>
#include <QString>

#include "pdf/pdf.h"

class QWidget;

namespace tessel::pdf {

// Raised whenever the table changes; a module of another version is not used.
inline constexpr int kModuleVersion = 1;
inline constexpr const char* kModuleEntry = "tessel_pdf_module";

struct ModuleFunctions {
  int version;
  QImage (*renderFirstPage)(const QString& path, QSize maxPixels, Error* error);
  QWidget* (*makeView)(const QString& path, QWidget* parent, Error* error);
};

using ModuleEntry = const ModuleFunctions* (*)();

}  // namespace tessel::pdf
