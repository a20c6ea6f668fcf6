/*
 * Turns arbitrary bytes into one-line labels and into file names that fit the file system's limit.
 * Text is decoded one code point at a time, blanks and controls are folded into single spaces, and
 * the rest is encoded again, so what leaves singleLine is valid UTF-8. safeFileName builds on
 * that: it removes slashes, leading dots and a repeated extension, then cuts the stem to leave
 * room for the suffix. The order matters, since each step may leave spaces that a later one has to
 * clear.
 */
#include "store/safe_file_name.h"

#include <cstdint>

namespace tessel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of `text` at `at`, which moves past it. A byte that
// starts no valid sequence (a stray continuation byte, an overlong form, a
// surrogate, past U+10FFFF, cut short) is U+FFFD, and only that byte is taken.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return kReplacement;
  }
  // Checked before the loop below, which can then read every continuation byte without passing the
  // end.
  if (at + length > text.size()) {
    ++at;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    value = (value << 6) | (byte(at + k) & 0x3F);
  }
  // `least` catches overlong forms: C0 AF would decode to 0x2F, a slash, but is below 0x80. Both
  // of its bytes end up as U+FFFD, one call each.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return value;
}

// Expects a code point nextCodePoint returned. U+FFFD takes the three-byte branch and gives EF BF
// BD.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isSpaceLike(char32_t c) {
  // The range from 0x7F to 0xA0 takes in DEL, the C1 controls and the no-break space.
  return c < 0x20 || c == ' ' || (c >= 0x7F && c <= 0xA0) || c == 0x2028 || c == 0x2029 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

bool isUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Folds ASCII letters only; other bytes must match exactly.
bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  for (std::size_t k = 0; k < tail.size(); ++k) {
    char a = text[text.size() - tail.size() + k];
    char b = tail[k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

void trimTrailingSpaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

std::string singleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = nextCodePoint(text, at);
    if (isSpaceLike(c)) {
      // The space is owed, not written, until a visible character follows. That drops spaces at
      // both ends and makes one of each run.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    appendUtf8(out, c);
  }
  return out;
}

std::string safeFileName(std::string_view wanted, std::string_view extension,
                         std::string_view fallback) {
  std::string stem = singleLine(wanted);
  // Going byte by byte is enough: in valid UTF-8 a slash byte is never part of a longer character.
  for (char& c : stem) {
    if (c == '/') c = ' ';
  }
  // Slashes turned into spaces can touch others or stand at an end: "a / b" has three spaces here
  // and becomes "a b".
  stem = singleLine(stem);
  std::size_t dots = 0;
  while (dots < stem.size() && (stem[dots] == '.' || stem[dots] == ' ')) ++dots;
  stem.erase(0, dots);

  std::string suffix;
  if (!extension.empty()) {
    suffix += '.';
    suffix.append(extension);
  }
  // "photo.JPG" with extension "jpg" loses its ending here and comes out as "photo.jpg", in the
  // caller's spelling.
  if (!suffix.empty() && endsWithIgnoringCase(stem, suffix) && stem.size() > suffix.size()) {
    stem.resize(stem.size() - suffix.size());
    trimTrailingSpaces(stem);
  }
  const std::size_t room = kMaxFileNameBytes - suffix.size();
  if (stem.size() > room) {
    // stem[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's lead byte: with room 251 and a three-byte character at 249 to 251, the cut falls
    // at 249.
    std::size_t cut = room;
    while (cut > 0 && isUtf8Continuation(stem[cut])) --cut;
    stem.resize(cut);
    trimTrailingSpaces(stem);
  }
  // A stem of dots and spaces alone was emptied above; so was "." or "..".
  if (stem.empty()) stem = std::string(fallback);
  return stem + suffix;
}

}  // namespace tessel
