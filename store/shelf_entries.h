#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/shelf_entry.h"

namespace tessel {

// The shelf's items in order, at tens of bytes each: the store folder is
// kept once, and each item as its container's name and its stored name in
// an arena of bytes, with an 8-byte record pointing into it. A ShelfEntry
// is built only when one is asked for; a shelf of 300,000 items holds no
// object per item but its record. The arena is made of fixed blocks, so
// that an add never moves the bytes already there: one add costs the same
// on any shelf.
//
// An entry whose paths do not have the usual form (its container in the
// folder given, its file directly inside the container) is kept by its
// whole paths, so any entry can be held; the store's are never that.
class ShelfEntries {
 public:
  // `directory`: the store folder most entries' containers are in.
  explicit ShelfEntries(std::string directory = {});
  ShelfEntries(const ShelfEntries& other);
  ShelfEntries& operator=(const ShelfEntries& other);
  ShelfEntries(ShelfEntries&&) noexcept = default;
  ShelfEntries& operator=(ShelfEntries&&) noexcept = default;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const std::string& directory() const { return directory_; }

  ShelfEntry operator[](std::size_t index) const;
  // The container's name (its whole path for an entry of an unusual form)
  // and the stored item's, without building anything.
  std::string_view containerName(std::size_t index) const;
  std::string_view fileName(std::size_t index) const;
  // Whether entry `index` has this container, without building a path.
  bool hasContainer(std::size_t index, std::string_view containerBytes) const;

  // At the end, keeping the order given.
  void push_back(const ShelfEntry& entry);
  // The same from the container's name in directory() and the item's name
  // in it, as a listing has them.
  void append(std::string_view containerName, std::string_view fileName);

  // For a list kept in the order of its containers' paths (a listing's
  // order: the stamps make it the order of adding). Where an entry with
  // this container is, if any; the same by binary search.
  std::optional<std::size_t> find(std::string_view containerBytes) const;
  // Inserts `entry` where its container puts it, after any equal one;
  // returns its index. O(log n) to find the place, one move of the 8-byte
  // records behind it.
  std::size_t insertOrdered(const ShelfEntry& entry);
  // The same for every entry of `more`, a list in the same order whose
  // containers are none of these, in one walk: the records behind the first
  // place are moved once, not once for each entry. Entries that all come
  // after these (a listing's next part) cost their own bytes alone.
  void insertOrdered(const ShelfEntries& more);
  // The same, taking over the bytes of `more` where its entries all come
  // after these and are of the same folder, rather than copying them: the
  // blocks stay where they were made (another thread's heap, for a part of
  // a listing), and nothing of them is freed there.
  void insertOrdered(ShelfEntries&& more);

  void erase(std::size_t index);
  // The entries at these indices, given in ascending order without repeats,
  // in one walk.
  void erase(const std::vector<std::size_t>& indices);
  void clear();
  // Gives back what growing left over (after a listing).
  void shrinkToFit();

  std::vector<ShelfEntry> toVector() const;

  // Yields entries by value.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ShelfEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ShelfEntry;
    const_iterator(const ShelfEntries* list, std::size_t index) : list_(list), index_(index) {}
    ShelfEntry operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const ShelfEntries* list_;
    std::size_t index_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  friend bool operator==(const ShelfEntries& a, const ShelfEntries& b);

 private:
  struct Record {
    std::uint32_t offset;  // block << kBlockBits | place: the container's name, then the file's
    std::uint16_t nameLength;
    std::uint16_t fileLength;  // the top bit: kept by whole paths
  };
  static constexpr std::uint16_t kWhole = 0x8000;
  static constexpr unsigned kBlockBits = 16;
  static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockBits;

  Record store(std::string_view name, std::string_view file, bool whole);
  bool whole(const Record& r) const { return (r.fileLength & kWhole) != 0; }
  const char* at(const Record& r) const {
    return blocks_[r.offset >> kBlockBits].get() + (r.offset & (kBlockSize - 1));
  }
  std::string_view name(const Record& r) const { return {at(r), r.nameLength}; }
  std::string_view file(const Record& r) const {
    return {at(r) + r.nameLength, std::size_t(r.fileLength & ~kWhole)};
  }
  static std::size_t length(const Record& r) { return r.nameLength + (r.fileLength & ~kWhole); }
  // The container path of `r` against `bytes`, as std::string compares.
  int compareContainer(const Record& r, std::string_view bytes) const;
  std::string containerPath(const Record& r) const;
  void compactIfWasteful();

  std::string directory_;  // with its trailing '/'
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;  // in the last block
  std::vector<Record> records_;
  std::size_t bytes_ = 0;  // in the blocks, erased entries' included
  std::size_t waste_ = 0;  // of erased entries
};

}  // namespace tessel
