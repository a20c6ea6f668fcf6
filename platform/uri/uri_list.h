#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::xds {

// The local paths of a text/uri-list (RFC 2483), in order: lines end with
// CRLF (a bare LF is tolerated), '#' starts a comment line, blank lines and
// surrounding spaces are ignored. Entries that are not local file URIs by the
// rules of parseFileUri are skipped; every local one is kept, "/" included,
// without trailing slashes (a folder written as "dir/").
std::vector<std::string> parseUriList(std::string_view text, std::string_view hostName);

// The file URI of an absolute local path, with no host ("file:///..."): every
// byte but the unreserved ones and '/' is percent-encoded, so any path,
// whatever its encoding, comes back unchanged through parseFileUri.
std::string fileUri(std::string_view absolutePath);

// A text/uri-list of one path: its file URI and CRLF.
std::string uriListOf(std::string_view absolutePath);

}  // namespace tessel::xds
