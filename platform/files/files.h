#pragma once

// The file operations the store needs, with the semantics it relies on:
// copies that never read special files, moves that never replace, removals
// that never follow links. Pure C++ and POSIX; no Qt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/result.h"

namespace tessel::files {

namespace fs = std::filesystem;

// One child of a listed folder.
struct Child {
  fs::path path;
  // Whether the child itself (not a link's target) is a folder, read in the
  // same pass as the listing; absent when that could not be learned.
  std::optional<bool> isDirectory;
};

// Makes `path` and every missing folder above it, each new one with `mode`.
// An existing folder is success; an existing non-folder is an error.
Status createDirectories(const fs::path& path, mode_t mode = 0700);

// Makes exactly `path`; its parent must exist and `path` must not.
Status createDirectory(const fs::path& path, mode_t mode = 0700);

struct CopyOptions {
  // The copy is about to be made durable: the disk starts writing each
  // file's data while the copy goes on, so the sync afterwards is short.
  bool startWriteback = false;
};

// Copies a file or a whole tree to `to`, which must not exist. Links are
// copied as links, FIFOs and device nodes are recreated and never opened,
// sockets are refused; mode, times and extended attributes are kept; data
// by reflink, then copy_file_range, then read/write, keeping holes.
// On failure a partial copy may be left at `to` for the caller to remove.
// Nothing is synced: see syncTree and syncFileSystem.
Status copyItem(const fs::path& from, const fs::path& to, const CopyOptions& options = {});

// Makes the item at `path` durable with fsync: a file's data and metadata,
// and for a folder every file and folder below it, each folder after its
// contents, the folder itself last. Links are not followed. It does not make
// `path`'s own name in its parent durable: that is syncFolder(parent).
// Errors name `displayName` (default: the failing item's last component).
Status syncTree(const fs::path& path, const std::string& displayName = {});

// Makes a folder's entries durable (a name made, renamed or removed in it).
Status syncFolder(const fs::path& path, const std::string& displayName = {});

// Makes a new file at `path` (which must not exist; `mode`, less the umask)
// holding `bytes`, and makes it and its name in its folder durable. On
// failure no file is left. Errors name `displayName` (default: the file's
// name).
Status writeFileDurably(const fs::path& path, std::string_view bytes,
                        const std::string& displayName = {}, mode_t mode = 0600);

// The whole content of the regular file at `path` (not followed if it is a
// link), when it has at most `maxBytes`; larger files fail with EFBIG.
Result<std::string> readSmallFile(const fs::path& path, std::size_t maxBytes);

// Makes everything written so far to the file system holding the folder
// `folder` durable, with one syncfs: every file and folder of it, this
// program's or not.
Status syncFileSystem(const fs::path& folder, const std::string& displayName = {});

// Renames `from` to `to` and never replaces an existing `to`. An error's
// description names `displayName` (default: `to`'s last component).
Status moveItem(const fs::path& from, const fs::path& to, const std::string& displayName = {});

// Deletes `path` and, if it is a folder, all below it, never following a
// symbolic link out of the tree. An error about `path` itself names
// `displayName` (default: its last component).
Status removeItem(const fs::path& path, const std::string& displayName = {});

// As removeItem, but `path` first leaves its folder's listing in one step:
// it is renamed to `hiddenName` beside it (never replacing anything there),
// the folder is synced, and only then is the renamed item deleted. A
// deletion cut short by a crash leaves the item whole, or the hidden name
// (for the caller to clear later), never a part of it under its own name.
Status removeItemOutOfSight(const fs::path& path, const std::string& hiddenName,
                            const std::string& displayName = {});

// The immediate children of a folder in the order the file system lists
// them, optionally without names that begin with ".".
Result<std::vector<Child>> contentsOfDirectory(const fs::path& path, bool skipHidden);

// True when `path` itself is a folder (a link to a folder is not);
// absent when it cannot be read.
std::optional<bool> isDirectory(const fs::path& path);

// The same, with the error that prevented the answer.
Result<bool> readIsDirectory(const fs::path& path);

// The last component of `path`, ignoring trailing separators ("/" for "/").
fs::path lastPathComponent(const fs::path& path);

// The absolute path with every symbolic link of its existing part resolved
// and "." and ".." removed; the part that does not exist is kept as given.
fs::path resolvedStandardPath(const fs::path& path);

// The path of an existing item with every link and every "." and ".."
// resolved, as the kernel finds it (realpath).
Result<fs::path> realPath(const fs::path& path);

// The error for a file name that cannot be written there (EINVAL).
PlatformError invalidFileNameError(const fs::path& path);

// The error a refused promise reports (ECANCELED).
PlatformError userCancelledError();

}  // namespace tessel::files
