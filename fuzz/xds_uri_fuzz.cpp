// libFuzzer target for the URI rules that face other programs' input: the
// XdndDirectSave0 destination and text/uri-list. Built by fuzz/run.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/uri/uri_list.h"
#include "platform/uri/xds_uri.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void checkPath(const std::string& path) {
  require(!path.empty() && path.front() == '/', "path is absolute");
  require(path.find('\0') == std::string::npos, "path has no NUL");
  require(path.size() <= 4095, "path fits PATH_MAX");
}

bool hasEncodedSlash(std::string_view text) {
  for (std::size_t at = 0; at + 2 < text.size(); ++at) {
    if (text[at] == '%' && text[at + 1] == '2' && (text[at + 2] == 'f' || text[at + 2] == 'F'))
      return true;
  }
  return false;
}

// A destination names a file to be made, in a folder the receiver showed.
void checkDestination(const std::string& path, std::string_view uri) {
  checkPath(path);
  require(!tessel::xds::isUnderProc(path), "path is not under /proc");
  require(!hasEncodedSlash(uri), "no name held an encoded slash");
  const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  require(!name.empty() && name != "." && name != "..", "path has a usable name");
  require(path.find("/./") == std::string::npos && path.find("/../") == std::string::npos,
          "path has no dot segments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes on the heap, so that ASan sees any read
  // past the end of the input.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string_view text(input);
  const std::string_view host = "desk-7";

  const tessel::xds::UriResult destination = tessel::xds::parseDirectSaveDestination(text, host);
  if (destination.verdict == tessel::xds::UriVerdict::ok) {
    checkDestination(destination.path, text);
  } else {
    require(destination.path.empty(), "no path unless ok");
  }

  if (const auto decoded = tessel::xds::percentDecode(text)) {
    require(decoded->find('\0') == std::string::npos, "decoded text has no NUL");
    require(decoded->size() <= text.size(), "decoding never grows the text");
  }

  for (const std::string& path : tessel::xds::parseUriList(text, host)) {
    checkPath(path);
    require(path == "/" || path.back() != '/', "no trailing slash but on the root");
  }
  return 0;
}
