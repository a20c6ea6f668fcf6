#include "store/container_name.h"

#include <time.h>

#include <cstdint>

#include "store/random_uuid.h"

namespace tessel {

Result<std::string> newContainerName() {
  // Microseconds since 1970, truncated. A clock set before 1970 gives 0, so
  // such items list first rather than getting an unparsable name.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::uint64_t stamp = now.tv_sec < 0 ? 0
                                             : static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                                   static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
  Result<std::string> uuid = randomUuidString();
  if (!uuid) return uuid.error();
  return std::to_string(stamp) + "-" + uuid.value();
}

}  // namespace tessel
