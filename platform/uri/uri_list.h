#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::xds {

// The local paths of a text/uri-list (RFC 2483), in order: lines end with
// CRLF (a bare LF is tolerated), '#' starts a comment line, blank lines and
// surrounding spaces are ignored. Entries that are not local file URIs by the
// rules of parseFileUri are skipped; a trailing slash (a folder written as
// "dir/") is dropped before those rules are applied.
std::vector<std::string> parseUriList(std::string_view text, std::string_view hostName);

// A text/uri-list of one local file: "file://" and the path's bytes, every
// byte but the unreserved ones of RFC 3986 and '/' written as %XX, then CRLF.
// The path must be absolute.
std::string fileUriList(std::string_view path);

}  // namespace tessel::xds
