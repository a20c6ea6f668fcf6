// The store's adds and exports as a program of their own, for the test that
// reads their system calls under strace.
//
//   tessel_store_trace_helper insert <store> <state> <scheme> <source>...
//   tessel_store_trace_helper export <store> <state> <scheme> <container> <destination>
//
// <scheme> is "each" or "filesystem". An export is followed, as in the
// program, by the removal of the stored item.

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/files.h"
#include "store/shelf_storage.h"

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const tessel::ShelfStorage storage(argv[2], argv[3]);
  const tessel::Durability durability = std::strcmp(argv[4], "each") == 0
                                            ? tessel::Durability::eachItem
                                            : tessel::Durability::fileSystem;
  if (std::strcmp(argv[1], "insert") == 0) {
    const std::vector<std::filesystem::path> sources(argv + 5, argv + argc);
    int failed = 0;
    for (const auto& entry : storage.insert(sources, durability)) {
      if (!entry.ok()) {
        std::fprintf(stderr, "%s\n", entry.error().description.c_str());
        ++failed;
      }
    }
    return failed;
  }
  if (std::strcmp(argv[1], "export") == 0 && argc == 7) {
    const std::filesystem::path container = argv[5];
    const auto children = tessel::files::contentsOfDirectory(container, false);
    if (!children.ok() || children.value().size() != 1) return 3;
    const tessel::ShelfEntry entry(container, children.value().front().path);
    if (tessel::Status copied = storage.copyForExport(entry.file(), argv[6], durability); !copied) {
      std::fprintf(stderr, "%s\n", copied.error().description.c_str());
      return 1;
    }
    return storage.remove(entry).ok() ? 0 : 1;
  }
  return 2;
}
