// The store's listing in parts: the names first, then the containers a part
// at a time, together exactly what the store holds, in its order.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "store/store_listing.h"
#include "tests/unit/store/shelf_store_fixture.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

std::string containerName(long long stamp, int k) {
  char name[64];
  std::snprintf(name, sizeof name, "%lld-%08X-0000-4000-8000-000000000000", stamp, k);
  return name;
}

fs::path makeContainer(const fs::path& store, const std::string& name, const std::string& child) {
  fs::create_directories(store / name);
  if (!child.empty()) writeFile(store / name / child, name);
  return store / name;
}

// Every part read from `listing` until its end, `first` then `rest` at a time.
std::vector<ShelfListing> readParts(StoreListing& listing, std::size_t first, std::size_t rest) {
  std::vector<ShelfListing> parts;
  for (std::size_t most = first; !listing.atEnd(); most = rest) {
    const std::size_t left = listing.left();
    parts.push_back(listing.read(most));
    EXPECT_LT(listing.left(), left) << "a part read nothing";
  }
  return parts;
}

std::vector<std::string> containersOf(const std::vector<ShelfListing>& parts) {
  std::vector<std::string> names;
  for (const ShelfListing& part : parts) {
    for (const ShelfEntry& entry : part.entries) names.push_back(entry.container().filename());
  }
  return names;
}

class StoreListingTest : public ShelfStoreTest {
 protected:
  // 700 names in no order of their making, with stamps of 15, 16 and 17
  // digits and stamps shared by several; among them what is no item. The
  // items in order; `named_` the names a listing reads, empty ones too.
  std::vector<std::string> fill() {
    std::vector<std::string> items;
    named_.clear();
    for (int i = 0; i < 700; ++i) {
      const long long stamp = (i % 9 == 0   ? 170000000000000LL
                               : i % 9 == 1 ? 17000000000000000LL
                                            : 1700000000000000LL) +
                              i * 7919 % 350;
      const std::string name = containerName(stamp, i);
      switch (i % 50) {
        case 3:
          writeFile(store / name, "x");  // a stray file
          break;
        case 5:
          makeContainer(store, "." + name, "item");  // a staging folder
          break;
        case 8:
          makeContainer(store, name, "");  // empty
          named_.push_back(name);
          break;
        default:
          makeContainer(store, name, "item " + name);
          items.push_back(name);
          named_.push_back(name);
      }
    }
    makeContainer(store, "not a container", "item");
    std::sort(items.begin(), items.end());
    std::sort(named_.begin(), named_.end());
    return items;
  }
  // The items among the first `count` names.
  std::vector<std::string> itemsOfFirst(std::size_t count) const {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < std::min(count, named_.size()); ++i) {
      if (!fs::is_empty(store / named_[i])) items.push_back(named_[i]);
    }
    return items;
  }
  std::vector<std::string> named_;
};

TEST_F(StoreListingTest, ThePartsTogetherAreTheStoreInOrderWithNoneTwiceOrLost) {
  const std::vector<std::string> expected = fill();
  for (const auto& [first, rest] : std::vector<std::pair<std::size_t, std::size_t>>{
           {StoreListing::kFirstPart, StoreListing::kPart},
           {1, 1},
           {0, 7},
           {256, 100},
           {699, 1},
           {100000, 1}}) {
    SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(rest));
    Result<StoreListing> opened = storage.openListing();
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    const std::vector<ShelfListing> parts = readParts(opened.value(), first, rest);
    EXPECT_EQ(containersOf(parts), expected);
    for (const ShelfListing& part : parts) {
      EXPECT_TRUE(part.unreadable.empty());
      for (const ShelfEntry& entry : part.entries) {
        ASSERT_EQ(entry.file(),
                  entry.container() / ("item " + entry.container().filename().string()));
      }
    }
    // The first part is the oldest names: what the top of the card shows.
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(containersOf({parts.front()}), itemsOfFirst(std::max<std::size_t>(first, 1)));
  }
  // list() is the same listing in one part.
  Result<ShelfListing> whole = storage.list();
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(containersOf({whole.value()}), expected);
}

// A part read ahead (as the program does while Qt starts) is the next one
// handed out, whatever size is asked for then; a listing made before is
// handed out whole.
TEST_F(StoreListingTest, APartReadAheadComesFirst) {
  const std::vector<std::string> expected = fill();
  Result<StoreListing> opened = storage.openListing();
  ASSERT_TRUE(opened.ok());
  StoreListing& listing = opened.value();
  EXPECT_EQ(listing.left(), named_.size());
  listing.readAhead(10);
  const ShelfListing first = listing.read(500);
  EXPECT_EQ(containersOf({first}), itemsOfFirst(10));
  const std::vector<ShelfListing> rest = readParts(listing, 500, 500);
  std::vector<ShelfListing> all{first};
  all.insert(all.end(), rest.begin(), rest.end());
  EXPECT_EQ(containersOf(all), expected);

  StoreListing made(storage.list().value());
  EXPECT_FALSE(made.atEnd());
  EXPECT_EQ(containersOf({made.read(1)}), expected);
  EXPECT_TRUE(made.atEnd());
}

// Between parts the shelf or another program may delete containers: one
// deleted before its part is read is simply not there, never a failure.
// One made after the names were read is not in the listing (the store
// watch reports it), but the listing can tell that the folder changed.
TEST_F(StoreListingTest, WhatIsDeletedBetweenPartsIsNotThereAndNoFailure) {
  const std::vector<std::string> expected = fill();
  Result<StoreListing> opened = storage.openListing();
  ASSERT_TRUE(opened.ok());
  StoreListing& listing = opened.value();
  EXPECT_FALSE(listing.changedSinceOpened());
  ShelfListing first = listing.read(100);
  ASSERT_EQ(containersOf({first}), itemsOfFirst(100));

  const std::string read = expected[10];
  const std::string unread = expected[400];
  fs::remove_all(store / read);
  fs::remove_all(store / unread);
  makeContainer(store, containerName(1800000000000000LL, 1), "new");
  // The folder's time moves with the change; set here so that a clock tick
  // coarser than the test cannot hide it.
  const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, store.c_str(), times, 0), 0);
  EXPECT_TRUE(listing.changedSinceOpened());

  std::vector<ShelfListing> parts{std::move(first)};
  for (ShelfListing& part : readParts(listing, 100, 100)) {
    EXPECT_TRUE(part.unreadable.empty()) << part.unreadable.front().description;
    parts.push_back(std::move(part));
  }
  std::vector<std::string> left = expected;
  left.erase(left.begin() + 400);
  EXPECT_EQ(containersOf(parts), left) << "the one read before its deletion stays read";
}

}  // namespace
}  // namespace tessel
