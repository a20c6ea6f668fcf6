// The shelf's compact list of items: what goes in comes out as the same
// entries, in the order kept, found by their containers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/shelf_entries.h"

namespace tessel {
namespace {

const std::string kStore = "/home/u/.local/share/Tessel/Items";

std::string container(int stamp) {
  return kStore + "/" + std::to_string(1700000000000000 + stamp) +
         "-0D9B3A4C-5E6F-4A1B-8C2D-3E4F5A6B7C8D";
}

ShelfEntry entry(int stamp, const std::string& name) {
  return ShelfEntry::fromBytes(container(stamp), container(stamp) + "/" + name);
}

TEST(ShelfEntryList, GivesBackEveryEntryAsItWentIn) {
  // Entries of the store's form, and others that are kept by their whole
  // paths: another folder, a file deeper than the container, bytes that
  // are not UTF-8, a file outside its container, the longest name.
  const std::vector<ShelfEntry> cases = {
      entry(1, "report.pdf"),
      entry(2, std::string("caf\xe9 \xff.txt")),
      ShelfEntry::fromBytes("/elsewhere/c", "/elsewhere/c/x"),
      ShelfEntry::fromBytes(container(3), container(3) + "/deeper/x"),
      ShelfEntry::fromBytes(kStore + "/a/b", kStore + "/a/b/x"),
      ShelfEntry::fromBytes(container(4), "/not/inside/its/container"),
      entry(5, std::string(255, 'n')),
  };
  ShelfEntries list(kStore);
  for (const ShelfEntry& e : cases) list.push_back(e);
  ASSERT_EQ(list.size(), cases.size());
  EXPECT_EQ(list.toVector(), cases);
  EXPECT_EQ(list.fileName(1), std::string("caf\xe9 \xff.txt"));
  EXPECT_EQ(list.fileName(2), "x");
  EXPECT_EQ(list.containerName(0), container(1).substr(kStore.size() + 1));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(list.hasContainer(i, cases[i].containerBytes())) << i;
    EXPECT_FALSE(list.hasContainer(i, cases[i].containerBytes() + "x")) << i;
  }
}

TEST(ShelfEntryList, KeepsContainerOrderFindsAndErases) {
  ShelfEntries list(kStore + "/");  // a trailing slash is the same folder
  for (int stamp : {10, 20, 30}) list.append(container(stamp).substr(kStore.size() + 1), "f");
  // Where its stamp puts it: between, first, last, after an equal one.
  EXPECT_EQ(list.insertOrdered(entry(15, "between")), 1u);
  EXPECT_EQ(list.insertOrdered(entry(5, "first")), 0u);
  EXPECT_EQ(list.insertOrdered(entry(40, "last")), 5u);
  EXPECT_EQ(list.insertOrdered(entry(40, "again")), 6u);
  std::vector<std::string> names;
  for (const ShelfEntry& e : list) names.push_back(e.file().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "f", "between", "f", "f", "last", "again"}));

  EXPECT_EQ(list.find(container(15)), 2u);
  EXPECT_EQ(list.find(container(5)), 0u);
  EXPECT_FALSE(list.find(container(16)).has_value());
  EXPECT_FALSE(list.find(kStore).has_value());
  EXPECT_FALSE(list.find("").has_value());

  list.erase(2);
  EXPECT_FALSE(list.find(container(15)).has_value());
  EXPECT_EQ(list.find(container(20)), 2u);
  EXPECT_EQ(list[2], entry(20, "f"));
}

TEST(ShelfEntryList, ErasingMostOfALongListKeepsTheRestWhole) {
  // Enough erased to rewrite the arena more than once on the way.
  ShelfEntries list(kStore);
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) list.push_back(entry(i, "item " + std::to_string(i)));
  for (int i = 0; i < kCount; ++i) {
    if (i % 10 != 0) list.erase(*list.find(container(i)));
  }
  ASSERT_EQ(list.size(), std::size_t(kCount / 10));
  for (int i = 0; i < kCount; i += 10) {
    ASSERT_EQ(list[i / 10], entry(i, "item " + std::to_string(i))) << i;
  }
  list.shrinkToFit();
  EXPECT_EQ(list[list.size() - 1], entry(kCount - 10, "item " + std::to_string(kCount - 10)));
}

// Many entries merged in one walk land where one insert after the other puts
// them, and many erased in one walk leave what one erase after the other does.
TEST(ShelfEntryList, MergesAndErasesManyAsOneAtATimeWould) {
  struct Case {
    const char* what;
    std::vector<int> there;
    std::vector<int> more;
  };
  const std::vector<Case> cases = {
      {"into an empty list", {}, {1, 2, 3}},
      {"all after the last", {10, 20}, {30, 31, 40}},
      {"all before the first", {10, 20}, {1, 2}},
      {"between and around", {10, 20, 30}, {5, 15, 16, 25, 35}},
      {"equal stamps go after", {10, 20}, {10, 20, 20}},
      {"nothing", {10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShelfEntries merged(kStore);
    ShelfEntries oneByOne(kStore);
    for (int stamp : c.there) {
      merged.push_back(entry(stamp, "was"));
      oneByOne.push_back(entry(stamp, "was"));
    }
    ShelfEntries more(kStore);
    for (int stamp : c.more) {
      more.push_back(entry(stamp, "new " + std::to_string(stamp)));
      oneByOne.insertOrdered(entry(stamp, "new " + std::to_string(stamp)));
    }
    merged.insertOrdered(more);
    EXPECT_EQ(merged.toVector(), oneByOne.toVector());

    // Every other one erased, first included.
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < merged.size(); i += 2) indices.push_back(i);
    for (std::size_t k = indices.size(); k > 0; --k) oneByOne.erase(indices[k - 1]);
    merged.erase(indices);
    EXPECT_EQ(merged.toVector(), oneByOne.toVector());
  }
  // A list of another folder's entries, and entries of unusual form, merge
  // as well.
  ShelfEntries list(kStore);
  list.push_back(entry(10, "a"));
  ShelfEntries other("/elsewhere");
  other.push_back(entry(5, "b"));
  other.push_back(ShelfEntry::fromBytes(container(20), "/not/inside"));
  list.insertOrdered(other);
  EXPECT_EQ(list.toVector(),
            (std::vector<ShelfEntry>{entry(5, "b"), entry(10, "a"),
                                     ShelfEntry::fromBytes(container(20), "/not/inside")}));
}

// A list whose entries all come after is taken over without a copy: the
// same entries, over several blocks, and the list goes on growing after
// them; one that does not is merged as a copy.
TEST(ShelfEntryList, TakesOverAListThatComesAfterIt) {
  ShelfEntries list(kStore);
  list.push_back(entry(1, "one"));
  ShelfEntries part(kStore);
  for (int stamp = 2; stamp < 3000; ++stamp) {
    part.push_back(entry(stamp, std::string(40, 'x') + std::to_string(stamp)));
  }
  std::vector<ShelfEntry> expected{entry(1, "one")};
  for (const ShelfEntry& e : part) expected.push_back(e);
  list.insertOrdered(std::move(part));
  list.push_back(entry(5000, "last"));
  expected.push_back(entry(5000, "last"));
  EXPECT_EQ(list.toVector(), expected);
  EXPECT_EQ(list.find(container(2999)), 2998u);

  ShelfEntries earlier(kStore);
  earlier.push_back(entry(0, "zero"));
  list.insertOrdered(std::move(earlier));
  expected.insert(expected.begin(), entry(0, "zero"));
  EXPECT_EQ(list.toVector(), expected);
}

}  // namespace
}  // namespace tessel
