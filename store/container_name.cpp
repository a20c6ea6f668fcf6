/*
 * Joins a wall-clock stamp and a random UUID into a container's name, so two made in the same
 * microsecond still differ; a failed UUID fails the name.
 */
#include "store/container_name.h"

#include <time.h>

#include "store/random_uuid.h"

namespace tessel {

std::uint64_t microsecondStamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

Result<std::string> newContainerName(std::uint64_t stamp) {
  Result<std::string> uuid = randomUuidString();
  if (!uuid) return uuid.error();
  return std::to_string(stamp) + "-" + uuid.value();
}

}  // namespace tessel
