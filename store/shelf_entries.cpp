/*
 * Keeps an ordered list of entries as small records pointing into 64 KiB blocks of name bytes, and
 * joins full paths only when an entry is asked for. Adding copies names into the last block, or
 * takes over another list's blocks whole. Erasing drops records and counts their bytes as waste
 * until compactIfWasteful rewrites the list. Searching and ordered insertion rely on the records
 * being sorted by container path, which push_back and append do not check.
 */
#include "store/shelf_entries.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tessel {

ShelfEntries::ShelfEntries(std::string directory) : directory_(std::move(directory)) {
  // With the slash in place, a container path is simply directory_ and a name. An empty directory
  // stays empty, and push_back then keeps whole paths.
  if (!directory_.empty() && directory_.back() != '/') directory_.push_back('/');
}

ShelfEntries::ShelfEntries(const ShelfEntries& other)
    : directory_(other.directory_),
      used_(other.used_),
      records_(other.records_),
      bytes_(other.bytes_),
      waste_(other.waste_) {
  // Records hold block numbers and places, not pointers, so the copied records fit as long as the
  // blocks keep their order.
  blocks_.reserve(other.blocks_.size());
  for (const std::unique_ptr<char[]>& block : other.blocks_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    std::memcpy(blocks_.back().get(), block.get(), kBlockSize);
  }
}

ShelfEntries& ShelfEntries::operator=(const ShelfEntries& other) {
  // The copy is complete before it is moved in, so an allocation that throws leaves this list as
  // it was.
  if (this != &other) *this = ShelfEntries(other);
  return *this;
}

ShelfEntries::Record ShelfEntries::store(std::string_view name, std::string_view file,
                                         bool wholePaths) {
  // Names beyond these limits are not file names of any Linux file system,
  // nor paths it takes (PATH_MAX is 4096).
  const std::size_t size = name.size() + file.size();
  // Each length must fit in 15 bits, since the top bit of fileLength is the whole-path flag. Both
  // names must fit in one block, as an entry never spans two, and a block number has 16 bits,
  // which allows 65,536 blocks.
  if (name.size() >= kWhole || file.size() >= kWhole || size > kBlockSize ||
      blocks_.size() >= (std::size_t(1) << (32 - kBlockBits))) {
    throw std::length_error("shelf entry too long");
  }
  // used_ starts at kBlockSize, so the first bytes of an empty list open a block. The unused end
  // of the block before is left and not counted in bytes_.
  if (used_ + size > kBlockSize) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    used_ = 0;
  }
  // Place 100 in block 2 gives offset 2 * 65536 + 100 = 131172.
  Record r{static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_),
           static_cast<std::uint16_t>(name.size()),
           static_cast<std::uint16_t>(file.size() | (wholePaths ? kWhole : 0))};
  char* to = blocks_.back().get() + used_;
  std::memcpy(to, name.data(), name.size());
  std::memcpy(to + name.size(), file.data(), file.size());
  used_ += size;
  bytes_ += size;
  return r;
}

// With directory "/s/", the names "A" and "b.txt" give the container "/s/A" and the file
// "/s/A/b.txt".
ShelfEntry ShelfEntries::operator[](std::size_t index) const {
  const Record& r = records_[index];
  if (whole(r)) return ShelfEntry::fromBytes(std::string(name(r)), std::string(file(r)));
  std::string container = directory_;
  container.append(name(r));
  std::string path = container;
  path.push_back('/');
  path.append(file(r));
  return ShelfEntry::fromBytes(std::move(container), std::move(path));
}

// The view points into the arena. Adding entries leaves it valid, but an erase may compact the
// list and free the block under it.
std::string_view ShelfEntries::containerName(std::size_t index) const {
  return name(records_[index]);
}

std::string_view ShelfEntries::fileName(std::size_t index) const {
  const Record& r = records_[index];
  if (!whole(r)) return file(r);
  const std::string_view path = file(r);
  // Without a slash, rfind gives npos, and adding 1 wraps to 0: the whole text is returned.
  return path.substr(path.rfind('/') + 1);
}

int ShelfEntries::compareContainer(const Record& r, std::string_view bytes) const {
  if (whole(r)) return name(r).compare(bytes);
  // Compares as if directory and name were joined, without joining them. When `bytes` is shorter
  // than the directory the prefix is too, so the first comparison already differs and the substr
  // below stays in range.
  const std::string_view prefix = bytes.substr(0, directory_.size());
  if (const int c = std::string_view(directory_).compare(prefix); c != 0) return c;
  return name(r).compare(bytes.substr(prefix.size()));
}

bool ShelfEntries::hasContainer(std::size_t index, std::string_view containerBytes) const {
  return compareContainer(records_[index], containerBytes) == 0;
}

void ShelfEntries::push_back(const ShelfEntry& entry) {
  const std::string& container = entry.containerBytes();
  const std::string& path = entry.fileBytes();
  // The name must be non-empty and hold no further slash: with directory "/s/", "/s/A" qualifies
  // but "/s/A/B" is kept by its whole paths.
  const bool inDirectory = !directory_.empty() && container.size() > directory_.size() &&
                           container.starts_with(directory_) &&
                           container.find('/', directory_.size()) == std::string::npos;
  const bool inContainer = path.size() > container.size() + 1 && path.starts_with(container) &&
                           path[container.size()] == '/' &&
                           path.find('/', container.size() + 1) == std::string::npos;
  if (inDirectory && inContainer) {
    records_.push_back(store(std::string_view(container).substr(directory_.size()),
                             std::string_view(path).substr(container.size() + 1), false));
  } else {
    records_.push_back(store(container, path, true));
  }
}

void ShelfEntries::append(std::string_view containerName, std::string_view fileName) {
  records_.push_back(store(containerName, fileName, false));
}

std::optional<std::size_t> ShelfEntries::find(std::string_view containerBytes) const {
  const auto at = std::lower_bound(
      records_.begin(), records_.end(), containerBytes,
      [this](const Record& r, std::string_view bytes) { return compareContainer(r, bytes) < 0; });
  // lower_bound stops at the first record not below the path, which may be a larger one, so
  // equality still has to be tested.
  if (at == records_.end() || compareContainer(*at, containerBytes) != 0) return std::nullopt;
  return static_cast<std::size_t>(at - records_.begin());
}

std::size_t ShelfEntries::insertOrdered(const ShelfEntry& entry) {
  const std::string_view bytes = entry.containerBytes();
  // upper_bound passes the value first and the record second, so the comparison is turned round.
  // It stops behind any equal containers.
  const auto at = std::upper_bound(
      records_.begin(), records_.end(), bytes,
      [this](std::string_view b, const Record& r) { return compareContainer(r, b) > 0; });
  // Taken as an index now, because push_back may reallocate the records and invalidate `at`.
  const auto index = static_cast<std::size_t>(at - records_.begin());
  push_back(entry);
  // The new record was added last; this brings it to its place and shifts those behind it by one.
  // The name bytes stay put.
  std::rotate(records_.begin() + static_cast<std::ptrdiff_t>(index), records_.end() - 1,
              records_.end());
  return index;
}

std::string ShelfEntries::containerPath(const Record& r) const {
  if (whole(r)) return std::string(name(r));
  std::string path = directory_;
  path.append(name(r));
  return path;
}

void ShelfEntries::insertOrdered(const ShelfEntries& more) {
  if (more.empty()) return;
  const std::size_t n = records_.size();
  const std::size_t m = more.size();
  // How many of these go before each of `more`: never fewer than before the
  // one ahead of it, so each search starts where the last one ended.
  std::vector<std::size_t> before(m);
  // Both lists are sorted, so comparing the last of these with the first of `more` settles it for
  // all.
  if (n == 0 || compareContainer(records_.back(), more.containerPath(more.records_.front())) <= 0) {
    std::fill(before.begin(), before.end(), n);
  } else {
    auto from = records_.begin();
    for (std::size_t k = 0; k < m; ++k) {
      const std::string bytes = more.containerPath(more.records_[k]);
      from = std::upper_bound(
          from, records_.end(), std::string_view(bytes),
          [this](std::string_view b, const Record& r) { return compareContainer(r, b) > 0; });
      before[k] = static_cast<std::size_t>(from - records_.begin());
    }
  }
  records_.reserve(n + m);
  for (std::size_t k = 0; k < m; ++k) {
    const Record& r = more.records_[k];
    // With the same folder the stored parts can be copied as they are. Otherwise push_back splits
    // each path anew against this directory.
    if (more.directory_ == directory_) {
      records_.push_back(store(more.name(r), more.file(r), more.whole(r)));
    } else {
      push_back(more[k]);
    }
  }
  if (before.front() == n) return;  // all at the end, where they are
  // From the back: each of these moves once, to its place among `more`.
  std::vector<Record> added(records_.begin() + static_cast<std::ptrdiff_t>(n), records_.end());
  std::size_t i = n;  // these not yet placed: [0, i)
  std::size_t k = m;  // nor these of `more`: [0, k)
  // With n = 3, m = 2 and before = {1, 3}, slots 4 to 1 receive added[1], records 2 and 1, then
  // added[0]; record 0 never moves. Filling from the back overwrites only slots already moved or
  // saved in `added`.
  for (std::size_t to = n + m; k > 0; --to) {
    if (i > before[k - 1]) {
      records_[to - 1] = records_[--i];
    } else {
      records_[to - 1] = added[--k];
    }
  }
}

void ShelfEntries::insertOrdered(ShelfEntries&& more) {
  if (more.empty()) return;
  const bool after =
      records_.empty() ||
      compareContainer(records_.back(), more.containerPath(more.records_.front())) <= 0;
  // Names are stored relative to the directory, so blocks can change hands only between lists of
  // the same one, and the joint block count must still fit in an offset.
  if (!after || more.directory_ != directory_ ||
      blocks_.size() + more.blocks_.size() > (std::size_t(1) << (32 - kBlockBits))) {
    insertOrdered(static_cast<const ShelfEntries&>(more));
    return;
  }
  // Adding this raises the block number and leaves the place alone: behind 3 blocks, offset 10
  // becomes 196618.
  const auto shift = static_cast<std::uint32_t>(blocks_.size() << kBlockBits);
  records_.reserve(records_.size() + more.records_.size());
  for (Record r : more.records_) {
    r.offset += shift;
    records_.push_back(r);
  }
  for (std::unique_ptr<char[]>& block : more.blocks_) blocks_.push_back(std::move(block));
  // What is left of the last block of these is not used again: new
  // entries go on after those of `more`.
  used_ = more.used_;
  bytes_ += more.bytes_;
  waste_ += more.waste_;
  // Drops the emptied block pointers and resets the counters, so `more` is a usable empty list.
  more.clear();
}

void ShelfEntries::erase(std::size_t index) {
  // The length has to be read before the record goes. The bytes themselves stay in their block.
  waste_ += length(records_[index]);
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
  compactIfWasteful();
}

void ShelfEntries::erase(const std::vector<std::size_t>& indices) {
  if (indices.empty()) return;
  std::size_t to = indices.front();
  std::size_t k = 0;
  for (std::size_t i = indices.front(); i < records_.size(); ++i) {
    // Indices {1, 3} of five records keep 0, 2 and 4. They must rise strictly: one that repeats or
    // falls back is never met, and neither are those after it.
    if (k < indices.size() && indices[k] == i) {
      waste_ += length(records_[i]);
      ++k;
    } else {
      records_[to++] = records_[i];
    }
  }
  records_.resize(to);
  compactIfWasteful();
}

void ShelfEntries::clear() {
  records_.clear();
  blocks_.clear();
  // Makes the next store open a fresh block, as in a new list. The directory is kept.
  used_ = kBlockSize;
  bytes_ = 0;
  waste_ = 0;
}

void ShelfEntries::compactIfWasteful() {
  // Rewritten once half of it is erased entries: each byte is copied again
  // only after as many bytes were erased, so erasing stays cheap on average.
  if (waste_ < kBlockSize || waste_ * 2 < bytes_) return;
  // Copies the live names into new blocks in record order, so indices stay the same while offsets
  // change.
  ShelfEntries compact{directory_};
  compact.records_.reserve(records_.size());
  for (const Record& r : records_) {
    compact.records_.push_back(compact.store(name(r), file(r), whole(r)));
  }
  *this = std::move(compact);
}

void ShelfEntries::shrinkToFit() {
  records_.shrink_to_fit();
}

std::vector<ShelfEntry> ShelfEntries::toVector() const {
  std::vector<ShelfEntry> entries;
  entries.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) entries.push_back((*this)[i]);
  return entries;
}

// Compares the entries built, not the records, whose offsets depend on earlier adds and erases.
bool operator==(const ShelfEntries& a, const ShelfEntries& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace tessel
