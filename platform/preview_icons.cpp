#include "platform/preview_icons.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>

namespace tessel {
namespace {

// Without a desktop session (a bare window manager, or the offscreen
// platform) Qt knows no icon theme at all, or only "hicolor", which holds no
// file-type icons. Look in the system's icon folders and fall back to
// Adwaita there; a desktop's own theme still wins, it is searched first.
void ensureIconTheme() {
  static bool done = false;
  if (done) return;
  done = true;
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList system = QStandardPaths::locateAll(
      QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
  for (const QString& folder : system) {
    if (!paths.contains(folder)) paths.append(folder);
  }
  QIcon::setThemeSearchPaths(paths);
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
  const QString fallback = QIcon::fallbackThemeName();
  if (fallback.isEmpty() || fallback == QLatin1String("hicolor")) {
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  }
}

QIcon standardIcon(bool folder) {
  return QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

}  // namespace

QIcon iconForMimeType(const QMimeType& type) {
  ensureIconTheme();
  for (const QString& name : {type.iconName(), type.genericIconName()}) {
    if (name.isEmpty()) continue;
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
  }
  const bool folder = type.name() == QLatin1String("inode/directory");
  QIcon icon = QIcon::fromTheme(folder ? QStringLiteral("folder")
                                       : QStringLiteral("application-x-generic"));
  return icon.isNull() ? standardIcon(folder) : icon;
}

QIcon iconForFile(const std::filesystem::path& path, std::optional<bool> isDirectory) {
  static const QMimeDatabase database;
  if (!isDirectory) {
    std::error_code error;
    isDirectory = std::filesystem::is_directory(path, error);
  }
  const QMimeType type =
      *isDirectory ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                   : database.mimeTypeForFile(QFile::decodeName(path.c_str()),
                                              QMimeDatabase::MatchExtension);
  return iconForMimeType(type);
}

IconView::IconView(QIcon icon, QSize size, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size) {
  setFixedSize(size);
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // QIcon::paint picks the pixmap for the painter's device pixel ratio.
  icon_.paint(&painter, rect(), Qt::AlignCenter);
}

}  // namespace tessel
