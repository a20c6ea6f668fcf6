#pragma once

#include <gtest/gtest.h>

#include "store/shelf_storage.h"
#include "tests/unit/platform/files/files_test_support.h"

namespace tessel {

// A home folder with the store at its standard place below it.
class ShelfStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { alarm(60); }  // a hanging copy fails the test
  void TearDown() override { alarm(0); }

  // Everything in the store folder, hidden names included.
  std::vector<std::string> storeNames() const { return testing::namesIn(store); }

  testing::TempDir dir;
  std::filesystem::path home = dir / "home";
  std::filesystem::path store = home / ".local" / "share" / "Tessel" / "Items";
  std::filesystem::path state = home / ".local" / "state" / "Tessel";
  ShelfStorage storage{store, state};
};

}  // namespace tessel
