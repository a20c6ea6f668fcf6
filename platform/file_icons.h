#pragma once

// The desktop's icon for a file, standing in for the workspace's
// icon-for-file service.

#include <QIcon>
#include <QString>

namespace tessel {

// The icon for the file or folder at `path`: folders get the folder icon,
// files the theme's icon of their MIME type (judged by content and name),
// else the generic icon of its family, else Qt's own file icon. Never null.
// Main thread only (icons are GUI objects).
QIcon fileIcon(const QString& path);

}  // namespace tessel
