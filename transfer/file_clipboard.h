#pragma once

#include <string>

class QMimeData;

namespace tessel {

// The stored file at `path` (absolute, bytes) as the clipboard carries files:
// text/uri-list, and x-special/gnome-copied-files with "copy", which GTK
// file managers read to paste a copy rather than move the original (and
// the same as x-special/mate-copied-files, Caja's name for it). A new
// object for the caller (or the clipboard) to own.
QMimeData* storedFileMimeData(const std::string& path);

}  // namespace tessel
