/*
 * Turns dropped content that has no file behind it into one file's name and bytes. Control enters
 * at contentFile, which hands the content to one builder per kind; each first refuses what it
 * cannot store, then picks a wanted name and passes it through safeFileName. Picture and text
 * bytes go through unchanged, while a link's bytes are composed here as a desktop entry. No state
 * is kept between calls.
 */
#include "store/dropped_content.h"

#include <array>

#include "store/safe_file_name.h"

namespace tessel {
namespace {

// Text names are cut to this many characters: the first words say what it
// is, and a line of 200 does not fit a tile anyway.
constexpr std::size_t kTextNameCharacters = 40;

bool startsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// `head` must already be lower case, since only `text` is folded, and only its ASCII letters.
bool startsWithIgnoringCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t k = 0; k < head.size(); ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != head[k]) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Both digits must lie within the text, so a stray or cut-off percent sign stays as written.
    // In "a%20b", 2 * 16 + 0 gives 32, a space.
    if (text[k] == '%' && k + 2 < text.size()) {
      const int high = hexValue(text[k + 1]);
      const int low = hexValue(text[k + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        k += 2;
        continue;
      }
    }
    out += text[k];
  }
  return out;
}

// The address without "scheme://", or empty for one that is not http(s).
std::string_view afterScheme(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (startsWithIgnoringCase(url, scheme)) return url.substr(scheme.size());
  }
  return {};
}

// The name of a file of `stem`'s content: its extension, if any, goes, so
// that the format's own can follow ("photo.jpeg" holding PNG is "photo.png").
std::string withoutExtension(std::string stem) {
  const std::size_t dot = stem.rfind('.');
  // The length counts the dot: ".jpeg" is 5 and goes, ".backup" is 7 and stays. A dot in first
  // place is kept, or ".png" would leave no name.
  if (dot != std::string::npos && dot > 0 && stem.size() - dot <= 6) stem.resize(dot);
  return stem;
}

// A value of a desktop entry: one line, backslashes escaped.
std::string desktopEntryValue(std::string_view text) {
  std::string out;
  for (char c : singleLine(text)) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::optional<ContentFile> imageFile(const DroppedContent& content) {
  const std::string_view extension = imageExtension(content.bytes);
  if (extension.empty()) return std::nullopt;
  std::string wanted = content.title;
  if (singleLine(wanted).empty()) wanted = lastPathPart(content.url);
  return ContentFile{safeFileName(withoutExtension(wanted), extension, "Image"), content.bytes};
}

std::optional<ContentFile> linkFile(const DroppedContent& content) {
  if (!isWebLink(content.url)) return std::nullopt;
  std::string title = singleLine(content.title);
  std::string wanted = title;
  if (wanted.empty()) {
    // "example.org/docs/page" says where it goes; its slashes become spaces.
    std::string_view rest = afterScheme(content.url);
    // The query goes before the trailing slashes do, so "example.org/docs/?q=1" ends as
    // "example.org/docs".
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    wanted = percentDecoded(rest);
  }
  if (title.empty()) title = content.url;
  std::string file = "[Desktop Entry]\nVersion=1.0\nType=Link\nName=" + desktopEntryValue(title) +
                     "\nURL=" + desktopEntryValue(content.url) + "\nIcon=text-html\n";
  return ContentFile{safeFileName(wanted, "desktop", "Link"), std::move(file)};
}

std::optional<ContentFile> textFile(const DroppedContent& content) {
  if (content.bytes.empty()) return std::nullopt;
  // The first line with something on it, its first words.
  std::string first;
  // A last line without a newline puts `begin` past the end, which stops the loop even when every
  // line is blank.
  for (std::size_t begin = 0; begin < content.bytes.size() && first.empty();) {
    std::size_t end = content.bytes.find('\n', begin);
    if (end == std::string::npos) end = content.bytes.size();
    first = singleLine(std::string_view(content.bytes).substr(begin, end - begin));
    begin = end + 1;
  }
  std::size_t characters = 0;
  std::size_t cut = 0;
  while (cut < first.size() && characters < kTextNameCharacters) {
    // A lead byte and its continuation bytes (10xxxxxx) count as one character, so the cut does
    // not split a valid UTF-8 sequence: 40 two-byte letters keep 80 bytes.
    ++cut;
    while (cut < first.size() && (static_cast<unsigned char>(first[cut]) & 0xC0) == 0x80) ++cut;
    ++characters;
  }
  if (cut < first.size()) first.resize(cut);
  return ContentFile{safeFileName(first, "txt", "Text"), content.bytes};
}

}  // namespace

std::optional<ContentFile> contentFile(const DroppedContent& content) {
  switch (content.kind) {
    case DroppedContent::Kind::image:
      return imageFile(content);
    case DroppedContent::Kind::link:
      return linkFile(content);
    case DroppedContent::Kind::text:
      return textFile(content);
  }
  return std::nullopt;
}

std::string_view imageExtension(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return "png";
  if (startsWith(bytes, "\xff\xd8\xff"sv)) return "jpg";
  if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv)) return "gif";
  if (bytes.size() >= 12 && startsWith(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
    return "webp";
  if (bytes.size() >= 12 && bytes.substr(4, 8) == "ftypavif"sv) return "avif";
  // The sv suffix keeps the zero byte in the signature; as a plain C string "II*\0" would end
  // after three bytes.
  if (startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv)) return "tiff";
  if (bytes.size() >= 26 && startsWith(bytes, "BM"sv)) return "bmp";
  return {};
}

bool isWebLink(std::string_view url) {
  const std::string_view rest = afterScheme(url);
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
    return false;
  // Unsigned, because where char is signed the bytes of non-ASCII letters are negative and would
  // count as below 0x20.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // Only valid UTF-8 goes into a desktop entry, which is UTF-8 throughout.
  return singleLine(url) == url;
}

std::string lastPathPart(std::string_view url) {
  std::string_view rest = afterScheme(url);
  if (rest.empty() && startsWithIgnoringCase(url, "file://")) rest = url.substr(7);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Decoding after the split may bring slashes back ("a%2Fb" gives "a/b"), so the result is not
  // yet a path component.
  return percentDecoded(rest.substr(slash + 1));
}

}  // namespace tessel
