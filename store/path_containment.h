#pragma once

#include <string>

namespace tessel {

// Whether the resolved path `inner` is `outer` or lies below it. The "/"
// after `outer` keeps a sibling such as "Items2" from matching "Items".
inline bool isSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner == outer) return true;
  const std::string prefix = outer == "/" ? outer : outer + "/";
  return inner.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace tessel
