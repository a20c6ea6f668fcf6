#pragma once

// PDF documents: the first page as a picture, and a view of every page.
// QtPdf lives in a module of its own that is loaded the first time one of
// these is asked for, so a program that shows no PDF never maps it (nor
// what it pulls in: QtNetwork, OpenJPEG, Kerberos). Thread-safe.

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace tessel::pdf {

enum class Error {
  none,
  unavailable,  // built without QtPdf, or the module did not load
  fileNotFound,
  unreadable,  // not a PDF document, or a damaged one
  passwordProtected,
  unsupportedSecurity,
  other,
};

// Whether PDF documents can be shown here; loads the module on first call.
bool available();

// The first page, fitted into `maxPixels` with its aspect kept; transparent
// where the page paints nothing. Null, with `error` set, when it cannot be had.
QImage renderFirstPage(const QString& path, QSize maxPixels, Error* error);

// A view showing every page one below the other, fitted to the width;
// main thread only. Null, with `error` set, when the document cannot be read.
QWidget* makeView(const QString& path, QWidget* parent, Error* error);

}  // namespace tessel::pdf
