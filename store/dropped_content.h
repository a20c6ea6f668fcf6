#pragma once

// What a drag or the clipboard brings that is not a file (an image's bytes,
// a web link, some text), and the one file each is stored as. The file is
// made from the content alone: nothing is ever fetched. No Qt.

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

struct DroppedContent {
  enum class Kind { image, link, text };
  Kind kind = Kind::text;
  // image: its encoded bytes; text: the text, UTF-8.
  std::string bytes;
  // link: the address; image: where it came from, when the source says.
  std::string url;
  // link: its title; image: the file name the source suggests. Either may
  // be empty, and is any bytes.
  std::string title;
};

// A file to make in a new container: its name (one safe path component)
// and its bytes.
struct ContentFile {
  std::string name;
  std::string bytes;
};

// The file that `content` is stored as, or none when it cannot be stored:
// an image in no format known here, a link that is not a web address (see
// isWebLink), empty text.
//   image: the bytes as they are, named after the suggested name or the
//          address's last part, with the extension of the bytes' format;
//   link:  a freedesktop link file (Type=Link) of the address, named after
//          its title (the address's host and path without one), ".desktop";
//   text:  the text as it is, named after its first line, ".txt".
std::optional<ContentFile> contentFile(const DroppedContent& content);

// The usual extension of the picture format that `bytes` begin with (PNG,
// JPEG, GIF, WebP, BMP, TIFF, AVIF), or empty for any other bytes.
std::string_view imageExtension(std::string_view bytes);

// Whether `url` is an http or https address a link file can hold: valid
// UTF-8, no white space or control characters, a host.
bool isWebLink(std::string_view url);

// The last part of a web address's path, percent-decoded (bytes), without
// its query or fragment; empty when the path ends in "/".
std::string lastPathPart(std::string_view url);

}  // namespace tessel
