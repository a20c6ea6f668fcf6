#pragma once

// Names for files the shelf makes itself from what a program handed it (a
// page's title, the last part of an address, the first line of some text).
// Such text is anyone's: it may hold slashes, control characters, bytes that
// are no UTF-8, or be far too long for a file name. No Qt.

#include <string>
#include <string_view>

namespace tessel {

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `wanted` made into one safe file name ending in "." + `extension` (none
// when empty): valid UTF-8 (a byte that is not becomes U+FFFD), no "/", NUL
// or other control character (each run of them, and of white space, is one
// space), no leading dot or space, no trailing space, at most
// kMaxFileNameBytes bytes (cut between characters). The extension is not
// added twice when `wanted` already ends in it. When nothing is left of
// `wanted`, `fallback` (itself a safe name without extension) is used.
std::string safeFileName(std::string_view wanted, std::string_view extension,
                         std::string_view fallback);

// `text` as valid UTF-8 with every control character (C0, DEL, C1) and
// line or paragraph separator turned into a space, runs of white space into
// one space, and no space at either end: a one-line label.
std::string singleLine(std::string_view text);

}  // namespace tessel
