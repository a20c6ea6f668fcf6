#pragma once

namespace tessel {

enum class ColorScheme { light, dark };

}  // namespace tessel
