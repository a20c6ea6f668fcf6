#pragma once

// PDF documents: the size of each page, and a page as a picture. QtPdf lives
// in a module of its own that is loaded the first time one of these is asked
// for. Only the renderer process (render/) uses this: a document that hangs
// or exhausts QtPdf costs that process, never the shelf. Thread-safe.

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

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

// Whether PDF documents can be read here; loads the module on first call.
bool available();

// The size of every page in points, in order. Empty, with `error` set, when
// the document cannot be read or has no pages.
QList<QSizeF> pageSizes(const QString& path, Error* error);

// Page `page` (from 0), fitted into `maxPixels` with its aspect kept;
// transparent where the page paints nothing. Null, with `error` set, when it
// cannot be had.
QImage renderPage(const QString& path, int page, QSize maxPixels, Error* error);

}  // namespace tessel::pdf
