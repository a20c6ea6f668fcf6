#include "thumbnails/file_icons.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace tessel {
namespace {

const QString kDirectoryType = QStringLiteral("inode/directory");

// Without a desktop session (a bare window manager, or the offscreen
// platform) Qt knows no icon theme, or only "hicolor", which holds no
// file-type icons. Search the system's icon folders too and fall back to
// Adwaita there; a desktop's own theme is still asked first.
void ensureIconTheme() {
  static const bool done = [] {
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString& folder : system) {
      if (!paths.contains(folder)) paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor")) {
      QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }
    return true;
  }();
  (void)done;
}

QIcon lookUpIcon(const QMimeType& type) {
  ensureIconTheme();
  const bool folder = type.name() == kDirectoryType;
  // Themes name the folder icon "folder"; few have "inode-directory".
  const QString plain = folder ? QStringLiteral("folder") : QStringLiteral("application-x-generic");
  const QStringList names = folder ? QStringList{plain, type.iconName()}
                                   : QStringList{type.iconName(), type.genericIconName(), plain};
  for (const QString& name : names) {
    if (name.isEmpty()) continue;
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
  }
  const QFileIconProvider provider;
  return provider.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
}

}  // namespace

QMimeType fileType(const std::filesystem::path& path, TypeFrom from,
                   std::optional<bool> isDirectory) {
  static const QMimeDatabase database;
  if (!isDirectory) {
    std::error_code error;
    isDirectory = std::filesystem::is_directory(path, error);
  }
  if (*isDirectory) return database.mimeTypeForName(kDirectoryType);
  const QString name = QFile::decodeName(path.c_str());
  if (from == TypeFrom::name) return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  // The QFileInfo form types a FIFO or a device by its mode, never opening it.
  return database.mimeTypeForFile(QFileInfo(name), QMimeDatabase::MatchDefault);
}

QIcon iconForMimeType(const QMimeType& type) {
  // Looked up once per type: a shelf of thousands has a few dozen types,
  // and each lookup walks the theme's folders.
  static QHash<QString, QIcon> known;
  const QString key = type.name();
  if (auto it = known.constFind(key); it != known.constEnd()) return *it;
  QIcon icon = lookUpIcon(type);
  known.insert(key, icon);
  return icon;
}

QIcon fileIcon(const std::filesystem::path& path, TypeFrom from, std::optional<bool> isDirectory) {
  return iconForMimeType(fileType(path, from, isDirectory));
}

}  // namespace tessel
