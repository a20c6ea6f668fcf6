// One export as the drag-out writes it (ShelfStorage::copyForExport: a
// staged copy in the destination folder, made durable, published by a
// rename), for run.sh to time against `cp` + `sync`.
//
//   tessel_bench_export STATE SOURCE DESTINATION
#include <cstdio>
#include <filesystem>

#include "store/shelf_storage.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s STATE SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  const std::filesystem::path state = argv[1];
  const tessel::ShelfStorage storage(state / "Items", state);
  if (tessel::Status done = storage.copyForExport(argv[2], argv[3]); !done) {
    std::fprintf(stderr, "%s\n", done.error().description.c_str());
    return 1;
  }
  return 0;
}
