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

// How the window system's clipboard hands out its data's types: X11's
// lists them anew for each request; Wayland's data source has them fixed
// when the data is set.
enum class ClipboardTypes { listedOnRequest, fixedWhenSet };

// The running window system's.
ClipboardTypes clipboardTypesHere();

// Puts storedFileMimeData(path) on the clipboard. Where `portal` runs, the
// file is also registered with it (sandboxed programs paste through the
// transfer's key): with types listed on request, without waiting, and the
// key joins the clipboard's data when it comes, if the clipboard still
// holds that data; with types fixed when set, the key is waited for, 100
// ms at most, before the data is set. The transfer ends once the
// clipboard lets go of that data. The portal's error goes to `failed`;
// the copy stands without it. Main thread only.
void copyStoredFile(const std::string& path, FileTransferPortal* portal,
                    std::function<void(const PlatformError&)> failed,
                    ClipboardTypes types = clipboardTypesHere());

}  // namespace tessel
