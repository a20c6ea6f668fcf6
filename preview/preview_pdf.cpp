// PDF documents, every page one below the other, fitted to the width.

#include <QFile>
#include <QWidget>
#include <cerrno>

#include "pdf/pdf.h"
#include "platform/open_file.h"
#include "preview/preview_parts.h"

namespace tessel::preview {
namespace {

PlatformError errorFor(const fs::path& file, pdf::Error error) {
  switch (error) {
    case pdf::Error::fileNotFound:
      return previewError(file, errnoCode(ENOENT), QStringLiteral("because it doesn’t exist."));
    case pdf::Error::unreadable:
      return previewError(file, TesselErrc::unreadableContent,
                          QStringLiteral("because it isn’t a PDF document that can be read."));
    case pdf::Error::passwordProtected:
      return previewError(file, errnoCode(EACCES),
                          QStringLiteral("because it is protected by a password."));
    case pdf::Error::unsupportedSecurity:
      return previewError(file, errnoCode(ENOTSUP),
                          QStringLiteral("because its protection isn’t supported."));
    default:
      return previewError(file, TesselErrc::unreadableContent,
                          QStringLiteral("because it couldn’t be read."));
  }
}

}  // namespace

Result<QWidget*> makePdfView(const fs::path& file, QWidget* parent) {
  const auto input = openForReading(file);
  if (!input) return input.error();
  pdf::Error error = pdf::Error::none;
  // The document keeps its own descriptor, opened from this one's name.
  QWidget* view = pdf::makeView(descriptorPath(*input.value()), parent, &error);
  if (view) return view;
  // Without the module the card shows, saying nothing is wrong with the file.
  if (error == pdf::Error::unavailable) return static_cast<QWidget*>(nullptr);
  return errorFor(file, error);
}

}  // namespace tessel::preview
