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

std::string fileUriList(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte) || byte == '/') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  out += "\r\n";
  return out;
}

std::vector<std::string> parseUriList(std::string_view text, std::string_view hostName) {
  // Some sources end the data with a NUL.
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);

  std::vector<std::string> paths;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty() || line.front() == '#') continue;
    while (line.size() > 1 && line.back() == '/') line.remove_suffix(1);
    UriResult entry = parseFileUri(line, hostName);
    if (entry.verdict == UriVerdict::ok) paths.push_back(std::move(entry.path));
  }
  return paths;
}

}  // namespace tessel::xds
