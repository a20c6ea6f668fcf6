// Drives the store for bench/store/run.sh, which times each call against
// the same work done by cp and find.
//
//   tessel_store_bench insert <store> <source>   one insert()
//   tessel_store_bench entries <store>           one entries(), prints the count
//   tessel_store_bench populate <store> <count>  makes <count> containers

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "store/shelf_storage.h"

namespace {

int fail(const tessel::PlatformError& error) {
  std::fprintf(stderr, "%s\n", error.description.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "insert") == 0) {
    tessel::Result<tessel::ShelfEntry> entry = tessel::ShelfStorage(argv[2]).insert(argv[3]);
    return entry.ok() ? 0 : fail(entry.error());
  }
  if (argc >= 3 && std::strcmp(argv[1], "entries") == 0) {
    auto entries = tessel::ShelfStorage(argv[2]).entries();
    if (!entries.ok()) return fail(entries.error());
    std::printf("%zu\n", entries.value().size());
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
               "usage: %s insert <store> <source> | entries <store> | populate <store> <count>\n",
               argv[0]);
  return 2;
}
