#pragma once

#include <cstdint>
#include <string>

#include "platform/files/result.h"

namespace tessel {

// Microseconds since 1970, truncated. A clock set before 1970 gives 0, so
// such items list first rather than getting an unparsable name.
std::uint64_t microsecondStamp();

// A new container's name, of the form isContainerName() takes: `stamp`,
// "-", a new upper-case UUID.
Result<std::string> newContainerName(std::uint64_t stamp = microsecondStamp());

}  // namespace tessel
