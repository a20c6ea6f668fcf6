#include "platform/file_icons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace tessel {
namespace {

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

}  // namespace

QIcon fileIcon(const QString& path) {
  ensureIconTheme();
  const QFileIconProvider provider;
  const QFileInfo info(path);
  if (info.isDir()) return QIcon::fromTheme(QStringLiteral("folder"), provider.icon(QFileIconProvider::Folder));

  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = provider.icon(info);
  if (icon.isNull()) icon = provider.icon(QFileIconProvider::File);
  return icon;
}

}  // namespace tessel
