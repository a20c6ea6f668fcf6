#pragma once

#include <string>

#include "platform/files/result.h"

namespace tessel {

// A new container's name, of the form isContainerName() takes: the
// microsecond time stamp of now, "-", a new upper-case UUID.
Result<std::string> newContainerName();

}  // namespace tessel
