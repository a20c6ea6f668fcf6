#pragma once

#include <filesystem>

#include "platform/files/result.h"

namespace tessel {

// Makes `inner` and the folders above it that are missing (0700), then
// checks the two folders that are Tessel's own, `outer` and `inner` below
// it: each must be a folder of this user, not a symbolic link (the folders
// above them may be links), and the folder each really lies
// in (links followed) must be this user's or the system's and, if everyone
// may write in it, sticky, so that no other user can put a folder of their
// own in its place. An `outer` that others may read or enter is made 0700.
// Fails with EPERM, naming the folder, when a check fails.
Status preparePrivateFolders(const std::filesystem::path& outer,
                             const std::filesystem::path& inner);

// The same checks of folders that exist, making nothing.
Status checkPrivateFolders(const std::filesystem::path& outer, const std::filesystem::path& inner);

}  // namespace tessel
