#include "thumbnails/file_icons.h"

#include <sys/stat.h>

#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "platform/open_file.h"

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

// The type of a file that is not a regular one, as shared-mime-info names
// it; none for a regular file.
static const char* specialFileType(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISCHR(mode)) return "inode/chardevice";
  if (S_ISBLK(mode)) return "inode/blockdevice";
  if (S_ISFIFO(mode)) return "inode/fifo";
  if (S_ISSOCK(mode)) return "inode/socket";
  return "application/octet-stream";
}

QMimeType fileType(const std::filesystem::path& path, TypeFrom from,
                   std::optional<bool> isDirectory) {
  static const QMimeDatabase database;
  if (!isDirectory) {
    std::error_code error;
    isDirectory = std::filesystem::is_directory(path, error);
  }
  if (*isDirectory) return database.mimeTypeForName(kDirectoryType);
  // The name only for matching its extension: the file itself is reached by
  // its bytes, never by a path made from text, which for a name that is not
  // UTF-8 would be another file's.
  const QString name = QString::fromUtf8(path.filename().native());
  if (from == TypeFrom::name) return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  // A FIFO or a device is typed by its mode, never opened.
  if (const char* special = specialFileType(st.st_mode)) return database.mimeTypeForName(special);
  const auto file = openForReading(path, true);
  if (!file) return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  return database.mimeTypeForFileNameAndData(name, file.value().get());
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
