#include "platform/uri/xds_uri.h"

namespace tessel::xds {
namespace {

// Longer paths are refused by the kernel anyway (PATH_MAX counts the NUL).
constexpr std::size_t kMaxPathLength = 4095;

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view withoutTrailingNuls(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

// Raw control bytes never belong in a URI; refusing them here also keeps a
// NUL that sits before the trailing ones out of the path.
bool hasControlBytes(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !isAlpha(text[0])) return 0;
  std::size_t i = 1;
  while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  return (i < text.size() && text[i] == ':') ? i : 0;
}

bool isLocalHost(std::string_view host, std::string_view hostName) {
  return host.empty() || equalsIgnoringCase(host, "localhost") ||
         (!hostName.empty() && equalsIgnoringCase(host, hostName));
}

bool hasUsableFinalName(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return !name.empty() && name != "." && name != "..";
}

// A "." or ".." component anywhere, after decoding, so "%2e%2e" too. No
// receiver sends one; a path with one is made to lead somewhere else.
bool hasDotSegment(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "." || part == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

UriResult refused() {
  return {UriVerdict::error, {}};
}

// A "%2F" (or "%2f") escape: a slash inside a name, which the decoded path
// could only hold as a separator. Every '%' of a URI that decodes starts an
// escape, so a plain search finds exactly these.
bool hasEncodedSlash(std::string_view text) {
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    if (text.size() - at >= 3 && text[at + 1] == '2' && lower(text[at + 2]) == 'f') return true;
  }
  return false;
}

// The URI's path as written, before decoding; empty when it has none.
std::string_view rawPath(std::string_view uri) {
  std::string_view rest = uri.substr(schemeLength(uri) + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return rest;
}

}  // namespace

bool isUnderProc(std::string_view path) {
  // Components as the kernel walks them: repeated slashes are one, "."
  // stays, ".." goes up (never above the root).
  std::string_view first;
  int depth = 0;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "..") {
      if (depth > 0) --depth;
    } else if (!part.empty() && part != ".") {
      if (depth == 0) first = part;
      ++depth;
    }
    if (depth > 0 && first == "proc") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (text.size() - i < 3) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

bool hasUriScheme(std::string_view text) {
  return schemeLength(withoutTrailingNuls(text)) > 0;
}

UriResult parseFileUri(std::string_view uri, std::string_view hostName) {
  if (hasControlBytes(uri)) return refused();
  const std::size_t scheme = schemeLength(uri);
  if (scheme == 0 || !equalsIgnoringCase(uri.substr(0, scheme), "file")) return refused();

  std::string_view rest = uri.substr(scheme + 1);
  std::string_view host;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return refused();
    host = rest.substr(0, slash);
    rest.remove_prefix(slash);
  }
  // What is left must be an absolute path: "file:relative" and
  // "file://host" without a path are refused here.
  if (!rest.starts_with('/')) return refused();
  // An unescaped '?' or '#' starts a query or fragment, which no receiver
  // should send and no file path has.
  if (rest.find_first_of("?#") != std::string_view::npos) return refused();
  if (host.find('@') != std::string_view::npos) return refused();

  std::optional<std::string> path = percentDecode(rest);
  if (!path || path->size() > kMaxPathLength || !path->starts_with('/')) return refused();
  if (!isLocalHost(host, hostName)) return {UriVerdict::foreign, {}};
  return {UriVerdict::ok, std::move(*path)};
}

UriResult parseDirectSaveDestination(std::string_view property, std::string_view hostName) {
  const std::string_view uri = withoutTrailingNuls(property);
  UriResult result = parseFileUri(uri, hostName);
  // A destination is a file to make: it needs a name of its own, and a
  // plain path to it, each name in it one the receiver could have shown.
  if (result.verdict == UriVerdict::ok &&
      (!hasUsableFinalName(result.path) || hasDotSegment(result.path) ||
       hasEncodedSlash(rawPath(uri)) || isUnderProc(result.path))) {
    return refused();
  }
  return result;
}

}  // namespace tessel::xds
