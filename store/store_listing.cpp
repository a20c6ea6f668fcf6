// The store's listing: its names first, then its containers a part at a
// time.

#include "store/store_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/files/files.h"
#include "store/shelf_storage.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Adds what `container` holds to `listing` through the file layer: its item,
// or its failure as the file layer describes it. A container gone since it
// was named is no item and no failure.
void addContainer(const fs::path& container, ShelfListing& listing) {
  Result<std::vector<files::Child>> contents = files::contentsOfDirectory(container, false);
  if (!contents) {
    if (contents.error().code != std::errc::no_such_file_or_directory)
      listing.unreadable.push_back(contents.error());
  } else if (!contents.value().empty()) {
    listing.entries.push_back(ShelfEntry(container, contents.value().front().path));
  }
}

// The listing through the file layer, one container after the other: what
// the store holds, each container that could not be read described as the
// file layer does, or the store folder's own failure.
Result<ShelfListing> listPlainly(const fs::path& directory) {
  Result<std::vector<files::Child>> listed = files::contentsOfDirectory(directory, true);
  if (!listed) return listed.error();
  std::vector<files::Child> children = std::move(listed).value();

  // Byte order of the UTF-8 names, which is code point order: the 16-digit
  // stamps make it the order of adding.
  std::stable_sort(children.begin(), children.end(),
                   [](const files::Child& a, const files::Child& b) {
                     return a.path.filename().native() < b.path.filename().native();
                   });

  ShelfListing listing{ShelfEntries(directory.native()), {}};
  for (const files::Child& child : children) {
    if (!isContainerName(child.path.filename().native())) continue;  // not ours
    bool folder;
    if (child.isDirectory.has_value()) {
      folder = *child.isDirectory;
    } else {
      Result<bool> read = files::readIsDirectory(child.path);
      if (!read) {
        listing.unreadable.push_back(read.error());
        continue;
      }
      folder = read.value();
    }
    if (!folder) continue;  // a stray file: not an item, left alone
    addContainer(child.path, listing);
  }
  return listing;
}

// The names in the open folder `fd` but "." and "..", with whether each is
// a folder (not following links), in the listing's order, each passed to
// `take(name, folder)` until it returns false; false when something could
// not be read.
template <typename Take>
bool readNames(int fd, bool skipHidden, Take&& take) {
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
    if (length < 0) return false;
    if (length == 0) return true;
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (skipHidden && name[0] == '.') continue;
      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        // Some file systems do not fill in d_type.
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;  // gone since it was listed
          return false;
        }
        folder = S_ISDIR(st.st_mode);
      }
      if (!take(std::string_view(name), folder)) return true;
    }
  }
}

}  // namespace

// The names are read with no more than the system calls it takes: the store
// read once, and kept in one block of bytes, not one allocation each (the
// heap a listing of 300,000 leaves behind is the program's to keep). Where
// the store folder cannot be opened or read so, the file layer lists it,
// and describes its failure.
Result<StoreListing> StoreListing::open(const fs::path& directory) {
  StoreListing listing;
  listing.directory_ = directory;
  listing.store_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool read = listing.store_ >= 0;
  if (read) {
    // Before the names: a change made while they are read moves it too.
    struct stat st;
    if (::fstat(listing.store_, &st) == 0) {
      listing.openedSeconds_ = st.st_mtim.tv_sec;
      listing.openedNanoseconds_ = st.st_mtim.tv_nsec;
      listing.knowsOpened_ = true;
    }
    // Containers only: stray files and folders that are not containers are
    // left alone. A container name is at most 57 bytes.
    read = readNames(listing.store_, true, [&listing](std::string_view name, bool folder) {
      if (folder && isContainerName(name)) {
        listing.found_.push_back({static_cast<std::uint32_t>(listing.names_.size()),
                                  static_cast<std::uint32_t>(name.size())});
        listing.names_.append(name);
        listing.names_.push_back('\0');
      }
      return true;
    });
  }
  if (!read) {
    Result<ShelfListing> whole = listPlainly(directory);
    if (!whole) return whole.error();
    return StoreListing(std::move(whole).value());
  }
  // Only the first part is put in order now: what the top of the card
  // needs is found in one pass over the names, and the rest is sorted when
  // it is read.
  listing.sortFirst(kFirstPart);
  if (listing.found_.empty()) listing.closeStore();
  return listing;
}

// Byte order of the UTF-8 names, which is code point order: the 16-digit
// stamps make it the order of adding.
void StoreListing::sortFirst(std::size_t count) {
  const char* names = names_.data();
  const auto before = [names](const Name& a, const Name& b) {
    return std::string_view(names + a.offset, a.length) <
           std::string_view(names + b.offset, b.length);
  };
  const auto from = found_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  if (count >= found_.size() - sorted_) {
    std::sort(from, found_.end(), before);
    sorted_ = found_.size();
    return;
  }
  // The smallest `count` before the rest, then in order among themselves.
  const auto end = from + static_cast<std::ptrdiff_t>(count);
  std::nth_element(from, end, found_.end(), before);
  std::sort(from, end, before);
  sorted_ += count;
}

StoreListing::StoreListing(ShelfListing whole) : ahead_(std::move(whole)) {}

StoreListing::StoreListing(StoreListing&& other) noexcept
    : directory_(std::move(other.directory_)),
      store_(std::exchange(other.store_, -1)),
      names_(std::move(other.names_)),
      found_(std::move(other.found_)),
      next_(std::exchange(other.next_, 0)),
      sorted_(std::exchange(other.sorted_, 0)),
      ahead_(std::exchange(other.ahead_, std::nullopt)),
      openedSeconds_(other.openedSeconds_),
      openedNanoseconds_(other.openedNanoseconds_),
      knowsOpened_(other.knowsOpened_) {}

StoreListing& StoreListing::operator=(StoreListing&& other) noexcept {
  if (this != &other) {
    closeStore();
    directory_ = std::move(other.directory_);
    store_ = std::exchange(other.store_, -1);
    names_ = std::move(other.names_);
    found_ = std::move(other.found_);
    next_ = std::exchange(other.next_, 0);
    sorted_ = std::exchange(other.sorted_, 0);
    ahead_ = std::exchange(other.ahead_, std::nullopt);
    openedSeconds_ = other.openedSeconds_;
    openedNanoseconds_ = other.openedNanoseconds_;
    knowsOpened_ = other.knowsOpened_;
  }
  return *this;
}

StoreListing::~StoreListing() {
  closeStore();
}

void StoreListing::closeStore() {
  if (store_ >= 0) ::close(store_);
  store_ = -1;
}

bool StoreListing::atEnd() const {
  return !ahead_ && next_ >= found_.size();
}

std::size_t StoreListing::left() const {
  // A part read ahead counts as the containers it came from, at least one.
  const std::size_t ahead =
      ahead_ ? std::max<std::size_t>(1, ahead_->entries.size() + ahead_->unreadable.size()) : 0;
  return ahead + (found_.size() - next_);
}

void StoreListing::readAhead(std::size_t most) {
  if (ahead_ || next_ >= found_.size()) return;
  ahead_ = readNow(most);
}

ShelfListing StoreListing::read(std::size_t most) {
  if (ahead_) return *std::exchange(ahead_, std::nullopt);
  return readNow(most);
}

bool StoreListing::changedSinceOpened() const {
  if (!knowsOpened_) return false;
  struct stat st;
  const int got = store_ >= 0 ? ::fstat(store_, &st) : ::stat(directory_.c_str(), &st);
  if (got != 0) return true;
  return st.st_mtim.tv_sec != openedSeconds_ || st.st_mtim.tv_nsec != openedNanoseconds_;
}

// Each container opened by its name in the store and read for its first
// entry; a large part by a few threads at once. A container that fails is
// read again through the file layer, which describes its failure.
ShelfListing StoreListing::readNow(std::size_t most) {
  const std::size_t begin = next_;
  const std::size_t end = begin + std::min(std::max<std::size_t>(1, most), found_.size() - begin);
  if (end > sorted_) sortFirst(found_.size());
  next_ = end;
  ShelfListing listing{ShelfEntries(directory_.native()), {}};
  if (begin >= end) return listing;

  // Each container's first name: an item's name is at most 255 bytes.
  struct Item {
    std::string first;
    enum : std::uint8_t { empty, listed, failed } state = empty;
  };
  std::vector<Item> items(end - begin);
  const auto readOne = [&](std::size_t k) {
    const int fd = ::openat(store_, names_.data() + found_[begin + k].offset,
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      items[k].state = Item::failed;
      return;
    }
    const bool ok = readNames(fd, false, [&](std::string_view name, bool) {
      items[k].first.assign(name);
      items[k].state = Item::listed;
      return false;
    });
    ::close(fd);
    if (!ok) items[k].state = Item::failed;
  };
  constexpr std::size_t kAlone = 256;  // fewer are read faster than threads start
  const std::size_t threads =
      std::min<std::size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  if (items.size() < kAlone || threads < 2) {
    for (std::size_t k = 0; k < items.size(); ++k) readOne(k);
  } else {
    constexpr std::size_t kBatch = 64;
    std::atomic<std::size_t> taken{0};
    const auto work = [&] {
      for (std::size_t from; (from = taken.fetch_add(kBatch)) < items.size();) {
        for (std::size_t k = from; k < std::min(items.size(), from + kBatch); ++k) readOne(k);
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
  }

  for (std::size_t k = 0; k < items.size(); ++k) {
    const Name& n = found_[begin + k];
    const std::string_view name(names_.data() + n.offset, n.length);
    if (items[k].state == Item::failed) {
      addContainer(directory_ / name, listing);
    } else if (items[k].state == Item::listed) {
      listing.entries.append(name, items[k].first);
    }
  }
  listing.entries.shrinkToFit();
  if (next_ >= found_.size()) {
    // All read: the names and the folder go back.
    closeStore();
    names_ = {};
    found_ = {};
    next_ = 0;
    sorted_ = 0;
  }
  return listing;
}

}  // namespace tessel
