/*
 * Admits a removal or export only if the container is not in the other's set.
 */
#include "controller/transfers.h"

namespace tessel {

bool Transfers::beginRemoval(const std::filesystem::path& container) {
  if (exporting_.contains(container)) return false;
  // False if the path was already there.
  return removing_.insert(container).second;
}

bool Transfers::beginExport(const std::filesystem::path& container) {
  if (removing_.contains(container)) return false;
  return exporting_.insert(container).second;
}

}  // namespace tessel
