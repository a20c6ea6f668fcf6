#pragma once

// The desktop's icons for files, by MIME type, standing in for the
// workspace's icon-for-file service. Main thread only (icons are GUI objects).

#include <QIcon>
#include <QMimeType>
#include <filesystem>
#include <optional>

namespace tessel {

// How a file's type is judged. By name alone no file is opened, which a
// listing of thousands of entries needs; by content a file without a telling
// extension still gets its own icon, worth one read for a single file.
enum class TypeFrom { name, nameAndContent };

// The MIME type of the file or folder at `path`. `isDirectory` saves a stat
// when the caller already knows; folders are "inode/directory".
QMimeType fileType(const std::filesystem::path& path, TypeFrom from,
                   std::optional<bool> isDirectory = std::nullopt);

// The icon for a file of this type: its own theme icon, else the generic one
// of its family, else the theme's plain file or folder icon, else Qt's own.
// Never null. Looked up once per type and then kept.
QIcon iconForMimeType(const QMimeType& type);

// iconForMimeType(fileType(path, from, isDirectory)).
QIcon fileIcon(const std::filesystem::path& path, TypeFrom from,
               std::optional<bool> isDirectory = std::nullopt);

}  // namespace tessel
