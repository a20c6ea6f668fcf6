#pragma once

#include <functional>
#include <string>

class QMimeData;

namespace tessel {

class FileTransferPortal;
struct PlatformError;

// The stored file at `path` (absolute, bytes) as the clipboard carries files:
// text/uri-list, and x-special/gnome-copied-files with "copy", which GTK
// file managers read to paste a copy rather than move the original (and
// the same as x-special/mate-copied-files, Caja's name for it). A new
// object for the caller (or the clipboard) to own.
QMimeData* storedFileMimeData(const std::string& path);

// Puts storedFileMimeData(path) on the clipboard. Where `portal` runs, the
// file is also registered with it, without waiting: its key joins the
// clipboard's data when it comes, if the clipboard still holds that data
// (sandboxed programs paste through it), and the transfer ends once the
// clipboard lets go of that data. The portal's error goes to `failed`;
// the copy stands without it. Main thread only.
void copyStoredFile(const std::string& path, FileTransferPortal* portal,
                    std::function<void(const PlatformError&)> failed);

}  // namespace tessel
