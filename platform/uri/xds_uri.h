#pragma once

#include <optional>
#include <string>
#include <string_view>

// URI handling for the X Direct Save protocol and for dropped file lists.
// Pure C++ so that it can be fuzzed and tested without a display.
namespace tessel::xds {

enum class UriVerdict {
  ok,       // a local file path we may write to or read from
  error,    // malformed, not a file URI, or not a usable path
  foreign,  // a file URI on another host: the protocol's "try the fallback"
};

struct UriResult {
  UriVerdict verdict = UriVerdict::error;
  std::string path;  // absolute and NUL-free when verdict is ok, else empty
};

// Decides what a local file URI names: the decoded path, bytes as they are
// (file names need not be UTF-8). The host must be empty, "localhost" or
// `hostName` (compared without regard to case); any other host is foreign.
// `file:/abs` (no authority) counts as local, as RFC 8089 allows. Refused:
// other schemes, a query or fragment, bad or NUL escapes, raw control bytes
// and relative paths. Any absolute path passes, "/" included.
UriResult parseFileUri(std::string_view uri, std::string_view hostName);

// What a receiver wrote into the XdndDirectSave0 property: a file URI that
// some receivers end with NUL bytes, naming a file to be made, so its final
// component must not be empty, and no component may be "." or ".." (encoded
// or not), nor hold an encoded "/" ("%2F": a name with a slash, which as a
// path would lead into another folder), nor lie under /proc (isUnderProc).
UriResult parseDirectSaveDestination(std::string_view property, std::string_view hostName);

// Whether the walk of the absolute `path` enters /proc, as the kernel walks
// it ("//proc", "/tmp/../proc" too; links are not followed here). Its
// entries name a process's own files (/proc/self/cwd, /proc/<pid>/fd/…):
// resolved by us, they lead wherever Tessel's process is, not where the
// receiver meant. No destination may lie there.
bool isUnderProc(std::string_view path);

// True when `text` (trailing NULs aside) starts with an RFC 3986 scheme and a
// colon. Receivers that ask before they have written a destination leave our
// plain file name in the property, which never passes this test unless the
// name itself has a colon (and then it fails parsing anyway).
bool hasUriScheme(std::string_view text);

// %XX decoding. Nothing on a malformed escape or a decoded NUL byte.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace tessel::xds
