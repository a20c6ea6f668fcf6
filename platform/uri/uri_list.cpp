/*
 * Turns text/uri-list data into local paths, and a path into such a list. Reading cuts the text
 * into trimmed lines and keeps those that parseFileUri finds ok; a bad line costs only itself.
 * Writing escapes byte by byte, without regard to the encoding.
 */
#include "platform/uri/uri_list.h"

#include "platform/uri/xds_uri.h"

namespace tessel::xds {
namespace {

std::string_view trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::vector<std::string> parseUriList(std::string_view text, std::string_view hostName) {
  // Some sources end the data with a NUL.
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);

  std::vector<std::string> paths;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // The last line may lack its LF: end is then npos, and npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty() || line.front() == '#') continue;
    UriResult entry = parseFileUri(line, hostName);
    if (entry.verdict != UriVerdict::ok) continue;
    // A folder written as "dir/" is the folder; "/" stays itself, and is
    // the store's to refuse.
    std::string& path = entry.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    paths.push_back(std::move(path));
  }
  return paths;
}

std::string fileUri(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Room for the worst case, where each byte becomes three characters.
  uri.reserve(uri.size() + absolutePath.size() * 3);
  for (const char byte : absolutePath) {
    const auto c = static_cast<unsigned char>(byte);
    if (unreserved(c) || c == '/') {
      uri.push_back(byte);
    } else {
      uri.push_back('%');
      // Both nibbles come from the unsigned copy, as a negative char would give a negative index:
      // byte 0xC3 gives 12 and 3, so "%C3".
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri;
}

std::string uriListOf(std::string_view absolutePath) {
  return fileUri(absolutePath) + "\r\n";
}

}  // namespace tessel::xds
