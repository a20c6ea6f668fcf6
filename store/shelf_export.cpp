// Copying an item out: a staged copy in the destination's real folder, made
// durable, published by a rename that never replaces.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/files.h"
#include "store/durable_copy.h"
#include "store/export_records.h"
#include "store/path_containment.h"
#include "store/random_uuid.h"
#include "store/shelf_storage.h"
#include "store/staging_cleanup.h"

namespace tessel {

namespace fs = std::filesystem;

namespace {

// Whether `folder` (found at `real`) is reached through /proc. Its entries
// name a process's own files (/proc/self/cwd, /proc/<pid>/fd/…): resolved
// here, they lead wherever this process is, not where the receiver meant,
// whether named outright or through a link of the receiver's on the way.
bool reachedThroughProc(const fs::path& folder, const fs::path& real) {
  if (isSameOrInside(real.string(), "/proc")) return true;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return false;
  }
  if (errno == ELOOP) return true;  // a process's link on the way
  // A kernel without openat2 (before 5.6): the name itself at least.
  std::string plain = folder.lexically_normal().string();
  while (plain.starts_with("//")) plain.erase(0, 1);
  return isSameOrInside(plain, "/proc");
}

}  // namespace

Status ShelfStorage::copyForExport(const fs::path& source, const fs::path& destination,
                                   Durability durability) const {
  const fs::path name = files::lastPathComponent(destination);
  if (name.empty() || name == "." || name == ".." || name == "/")
    return files::invalidFileNameError(destination);
  std::string destinationText = destination.string();
  while (destinationText.size() > 1 && destinationText.back() == '/') destinationText.pop_back();
  fs::path folder = fs::path(destinationText).parent_path();
  if (folder.empty()) folder = ".";

  // The folder as the kernel finds it, links and dot segments resolved:
  // what is checked is where the copy goes, and the copy goes there.
  Result<fs::path> real = files::realPath(folder);
  if (!real) return real.error();
  const fs::path& where = real.value();
  if (reachedThroughProc(folder, where)) return files::invalidFileNameError(destination);
  // Never into the item itself (a stored folder into one of its own
  // folders), nor into the folders that only Tessel writes: a folder
  // written into the store would list as an item at the next start.
  for (const fs::path& own : {source, directory_, stateDirectory_}) {
    if (isSameOrInside(where.string(), files::resolvedStandardPath(own).string()))
      return files::invalidFileNameError(destination);
  }

  Result<std::string> uuid = randomUuidString();
  if (!uuid) return uuid.error();
  const fs::path staging = where / exportStagingName(uuid.value());
  const fs::path target = where / name;
  const std::string shown = name.string();

  // Noted before anything is made there, so that a crash from here on leaves
  // nothing behind after the next launch; the note goes last.
  Result<ExportRecord> record = recordExportStaging(stateDirectory_, uuid.value(), staging, shown);
  if (!record) return record.error();
  StagingCleanup cleanup(staging);
  if (Status copied = files::copyItem(source, staging, copyOptionsFor(durability)); !copied)
    return copied;
  if (Status synced = makeDurable(staging, where, durability, shown); !synced) return synced;
  return publishDurably(staging, target, where, durability, shown);
}

}  // namespace tessel
