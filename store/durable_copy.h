#pragma once

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "store/shelf_storage.h"

namespace tessel {

// The halves of a durable staged copy, shared by adds and exports.

// How copyItem is asked to copy for `durability`.
files::CopyOptions copyOptionsFor(Durability durability);

// Whether `item` is one regular file (not a folder, a link or a special
// file): such a copy is made durable by its own fsync whatever the scheme.
bool isLoneFile(const std::filesystem::path& item);

// Makes the copied `item` durable, by `durability` (automatic is decided for
// `folder`); `folder` holds it. `name` is the item's name for errors. Under
// the file-system scheme a lone file is synced by itself (isLoneFile).
Status makeDurable(const std::filesystem::path& item, const std::filesystem::path& folder,
                   Durability durability, const std::string& name);

// Renames `staging` to `published`, never replacing, then syncs `folder`,
// which holds both. If that sync fails, the published copy is taken back out:
// it would not be sure to survive, and reporting it failed while leaving it
// there would leave an item that nobody knows of.
Status publishDurably(const std::filesystem::path& staging, const std::filesystem::path& published,
                      const std::filesystem::path& folder, Durability durability,
                      const std::string& name);

}  // namespace tessel
