// Drives the store for bench/store/run.sh, which times each call against
// the same work done by cp and find.
//
//   tessel_store_bench insert <store> <source> [each|filesystem|none]
//                                                one insert(), made durable by
//                                                fsync of each item, by one
//                                                syncfs (the default), or not
//   tessel_store_bench insert-each <store> <folder> [each|filesystem|none]
//                                                one insert() of the folder's
//                                                children, as one drop
//   tessel_store_bench durability [<folder>]     the scheme insert() uses
//                                                there (default: .)
//   tessel_store_bench entries <store>           one entries(), prints the count
//   tessel_store_bench populate <store> <count>  makes <count> containers
//   tessel_store_bench list <store>              one list(), prints the count,
//                                                its milliseconds, and the heap
//                                                bytes its result holds
//   tessel_store_bench first <store>             the names and the first part
//                                                of a listing in parts, as the
//                                                launch reads them: prints the
//                                                entries and the milliseconds

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "store/shelf_storage.h"

namespace {

int fail(const tessel::PlatformError& error) {
  std::fprintf(stderr, "%s\n", error.description.c_str());
  return 1;
}

// Adds and listings need no state folder; one beside the store, never used.
tessel::ShelfStorage storageAt(const char* store) {
  return tessel::ShelfStorage(store, std::filesystem::path(store) / ".." / "state");
}

std::optional<tessel::Durability> durabilityNamed(const char* name) {
  if (name == nullptr) return tessel::ShelfStorage::kDurability;
  if (std::strcmp(name, "each") == 0) return tessel::Durability::eachItem;
  if (std::strcmp(name, "filesystem") == 0) return tessel::Durability::fileSystem;
  if (std::strcmp(name, "none") == 0) return tessel::Durability::none;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "insert") == 0) {
    const std::optional<tessel::Durability> durability =
        durabilityNamed(argc >= 5 ? argv[4] : nullptr);
    if (!durability) {
      std::fprintf(stderr, "unknown durability %s\n", argv[4]);
      return 2;
    }
    tessel::Result<tessel::ShelfEntry> entry = storageAt(argv[2]).insert(argv[3], *durability);
    return entry.ok() ? 0 : fail(entry.error());
  }
  if (argc >= 4 && std::strcmp(argv[1], "insert-each") == 0) {
    const std::optional<tessel::Durability> durability =
        durabilityNamed(argc >= 5 ? argv[4] : nullptr);
    if (!durability) return 2;
    std::vector<std::filesystem::path> sources;
    for (const auto& child : std::filesystem::directory_iterator(argv[3])) sources.push_back(child);
    std::sort(sources.begin(), sources.end());
    for (const auto& entry : storageAt(argv[2]).insert(sources, *durability)) {
      if (!entry.ok()) return fail(entry.error());
    }
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "durability") == 0) {
    const tessel::Durability used =
        tessel::resolvedDurability(tessel::ShelfStorage::kDurability, argc >= 3 ? argv[2] : ".");
    std::printf("%s\n", used == tessel::Durability::eachItem     ? "each"
                        : used == tessel::Durability::fileSystem ? "filesystem"
                                                                 : "none");
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "entries") == 0) {
    auto entries = storageAt(argv[2]).entries();
    if (!entries.ok()) return fail(entries.error());
    std::printf("%zu\n", entries.value().size());
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "list") == 0) {
    const tessel::ShelfStorage storage = storageAt(argv[2]);
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    const auto start = std::chrono::steady_clock::now();
    auto listed = storage.list();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!listed.ok()) return fail(listed.error());
    // What the result holds: the heap in use on every arena, less what was
    // in use before.
    const std::size_t after = mallinfo2().uordblks;
    std::printf("%zu %.3f %zu\n", listed.value().entries.size(), ms, after - before);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "first") == 0) {
    const tessel::ShelfStorage storage = storageAt(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    auto listing = storage.openListing();
    if (!listing.ok()) return fail(listing.error());
    const tessel::ShelfListing first = listing.value().read(tessel::StoreListing::kFirstPart);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.3f\n", first.entries.size(), ms);
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "populate") == 0) {
    const std::filesystem::path store = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    std::filesystem::create_directories(store);
    for (long i = 0; i < count; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "%016ld-%08lX-0000-4000-8000-000000000000",
                    1700000000000000L + i, i);
      std::filesystem::create_directory(store / name);
      std::ofstream(store / name / "item.txt") << i;
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s insert <store> <source> [each|filesystem|none] | entries <store> | "
               "populate <store> <count>\n",
               argv[0]);
  return 2;
}
