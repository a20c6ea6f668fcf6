#include "store/durable_copy.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace tessel {

namespace fs = std::filesystem;

namespace {

// File systems on a local disk whose syncfs writes everything fsync would:
// data, inodes and folders, then a cache flush. FUSE is not among them (its
// syncfs reaches the daemon only for virtiofs), nor are network file systems.
bool syncfsReachesTheDisk(const fs::path& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:      // vfat
    case 0x2011BAB0UL:           // exfat
    case 0x7366746eUL:           // ntfs3
    case 0xca451a4eUL:           // bcachefs
    case 0x2fc12fc1UL:           // zfs
    case OVERLAYFS_SUPER_MAGIC:  // its syncfs syncs the upper file system
    case TMPFS_MAGIC:            // nothing to reach: both schemes are free
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isLoneFile(const fs::path& item) {
  struct stat info {};
  return ::lstat(item.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Durability resolvedDurability(Durability durability, const fs::path& folder) {
  if (durability != Durability::automatic) return durability;
  return syncfsReachesTheDisk(folder) ? Durability::fileSystem : Durability::eachItem;
}

files::CopyOptions copyOptionsFor(Durability durability) {
  return files::CopyOptions{.startWriteback = durability != Durability::none};
}

Status makeDurable(const fs::path& item, const fs::path& folder, Durability durability,
                   const std::string& name) {
  switch (resolvedDurability(durability, folder)) {
    case Durability::eachItem:
      return files::syncTree(item, name);
    case Durability::fileSystem:
      // One file: its own fsync. A syncfs would also wait for every other
      // program's unwritten data on that file system (a download, a build),
      // which on a busy disk is most of the wait.
      if (isLoneFile(item)) return files::syncTree(item, name);
      return files::syncFileSystem(folder, name);
    case Durability::automatic:
    case Durability::none:
      break;
  }
  return {};
}

Status publishDurably(const fs::path& staging, const fs::path& published, const fs::path& folder,
                      Durability durability, const std::string& name) {
  if (Status moved = files::moveItem(staging, published, name); !moved) return moved;
  if (durability == Durability::none) return {};
  if (Status synced = files::syncFolder(folder, name); !synced) {
    (void)files::removeItem(published);
    return synced;
  }
  return {};
}

}  // namespace tessel
