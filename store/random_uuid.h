#pragma once

#include <string>
#include <string_view>

#include "platform/files/result.h"

namespace tessel {

// A new random (version 4) UUID in canonical upper-case text,
// "8-4-4-4-12" hexadecimal digits.
Result<std::string> randomUuidString();

// Whether `text` has exactly that form.
bool isUuidText(std::string_view text);

}  // namespace tessel
