#pragma once

namespace tessel {

// The program's reverse-domain id and version, fixed by the build.
inline constexpr const char* kAppId = TESSEL_APP_ID;
inline constexpr const char* kAppVersion = TESSEL_VERSION;

}  // namespace tessel
