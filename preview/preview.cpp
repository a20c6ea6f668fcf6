/*
 * Picks the widget that previews a file. The path passes through stat, a check for a regular file,
 * a trial open and type detection, in that order; failing one of the first three ends in the
 * information card. A file that gets through goes to the maker for its kind, and an error from
 * that maker, or a kind without one, also gives the card.
 */
#include "preview/preview.h"

#include <sys/stat.h>

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <cerrno>

#include "platform/files/files_detail.h"
#include "platform/open_file.h"
#include "preview/viewers.h"
#include "render/renderer.h"
#include "thumbnails/file_icons.h"

namespace tessel {
namespace {

bool isImageType(const QMimeType& type) {
  // Asked of Qt once, at the first call. The inherits test below also accepts types derived from a
  // supported one.
  static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
  for (const QByteArray& name : supported) {
    if (type.inherits(QString::fromLatin1(name))) return true;
  }
  return false;
}

// Opening is tried before any viewer reads, so that a file we may not read
// gets the card with the reason rather than an empty viewer. Not blocking
// keeps a FIFO from hanging the window (it is never read: only regular files
// are).
std::optional<PlatformError> openError(const std::filesystem::path& file) {
  const auto opened = openForReading(file, true);
  if (!opened) return opened.error();
  return std::nullopt;
}

}  // namespace

// The order decides for types that fit more than one test. PDF goes first, so an image plugin that
// lists application/pdf cannot claim it; images go before text because SVG is XML, which inherits
// text/plain.
PreviewKind previewKindFor(const QMimeType& type) {
  if (type.inherits(QStringLiteral("application/pdf"))) {
    return render::readsPdf() ? PreviewKind::pdf : PreviewKind::card;
  }
  if (isImageType(type)) return PreviewKind::image;
  if (type.inherits(QStringLiteral("text/plain"))) return PreviewKind::text;
  return PreviewKind::card;
}

bool prefersMonospace(const QMimeType& type) {
  // text/x-python gives true, text/markdown false by its name, and image/png false because it does
  // not inherit text/plain.
  const QString name = type.name();
  return name != QLatin1String("text/plain") && name != QLatin1String("text/markdown") &&
         type.inherits(QStringLiteral("text/plain"));
}

QWidget* makeFilePreview(const std::filesystem::path& file, QWidget* parent) {
  static const QMimeDatabase database;
  // Text for matching the name's extension only: the file itself is always
  // reached by its bytes.
  const QString path = QString::fromUtf8(file.filename().native());

  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    // stat follows links, so a dangling link ends here too. errno is read before another call can
    // change it.
    const PlatformError error =
        files::detail::posixError(errno, files::detail::Operation::kOpen, file);
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return preview::makeInfoCard(file, byName, QString::fromStdString(error.description), parent);
  }
  if (!S_ISREG(info.st_mode)) {
    return preview::makeInfoCard(file, fileType(file, TypeFrom::nameAndContent), std::nullopt,
                                 parent);
  }
  if (const auto error = openError(file)) {
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return preview::makeInfoCard(file, byName, QString::fromStdString(error->description), parent);
  }

  const QMimeType type = fileType(file, TypeFrom::nameAndContent, false);
  // Null counts as success here: the card case leaves it so, and the file gets a card without a
  // reason.
  Result<QWidget*> view = nullptr;
  switch (previewKindFor(type)) {
    case PreviewKind::image:
      view = preview::makeImageView(file, parent);
      break;
    case PreviewKind::pdf:
      view = preview::makePdfView(file, parent);
      break;
    case PreviewKind::text:
      view = preview::makeTextView(file, type, parent);
      break;
    case PreviewKind::card:
      break;
  }
  if (!view.ok()) {
    return preview::makeInfoCard(file, type, QString::fromStdString(view.error().description),
                                 parent);
  }
  if (view.value() == nullptr) return preview::makeInfoCard(file, type, std::nullopt, parent);
  return view.value();
}

namespace preview {

QString displayName(const fs::path& file) {
  return QFile::decodeName(files::detail::displayName(file).c_str());
}

PlatformError previewError(const fs::path& file, std::error_code code, const QString& why) {
  // Both texts go in with one arg call, so a "%2" inside a file name stays as it is.
  const QString text = QStringLiteral("“%1” couldn’t be opened %2").arg(displayName(file), why);
  return PlatformError{code, file.string(), text.toStdString()};
}

}  // namespace preview
}  // namespace tessel
