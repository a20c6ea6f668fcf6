// Plain-language descriptions of file failures, one sentence naming the
// file, the way the controller shows them.

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace detail {
namespace {

// Builds PlatformError values whose sentence can be shown to a user. posixError joins the quoted
// name, the participle from verb and either the wording from reason or the system's own text; the
// other builders carry a fixed sentence and code. The end of the file supplies the error category
// that gives TesselErrc codes their messages.
const char* verb(Operation operation) {
  switch (operation) {
    case Operation::kCopy:
      return "copied";
    case Operation::kMove:
      return "moved";
    case Operation::kRemove:
      return "removed";
    case Operation::kOpen:
      return "opened";
    case Operation::kCreate:
      return "created";
    case Operation::kSync:
      return "saved to the disk";
  }
  // Reached only by a value outside the enumerators. With no default above, compilers can warn
  // when a new Operation lacks a verb.
  return "used";
}

// The reason after "because", or empty when errno has no wording of ours.
const char* reason(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return "there isn’t enough space";
    case EACCES:
    case EPERM:
      return "you don’t have permission to access it";
    case ENOENT:
      return "it doesn’t exist";
    case EEXIST:
    case ENOTEMPTY:
      return "an item with the same name already exists";
    case ELOOP:
      return "its path has too many symbolic links";
    case ENAMETOOLONG:
      return "its name or path is too long";
    case EIO:
      return "the disk couldn’t be read or written";
    case EROFS:
      return "the volume is read-only";
    // The copier reports this itself when an item was swapped between the look and the open; it
    // also turns ELOOP from that open into ESTALE, so the link wording above is not shown for it.
    case ESTALE:
      return "it changed while it was being copied";
    default:
      // Empty rather than null, because posixError reads the first character to choose its
      // fallback.
      return "";
  }
}

std::string quoted(const std::string& name) {
  return "“" + name + "”";
}

}  // namespace

std::string displayName(const fs::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const auto slash = text.rfind('/');
  // "/a/b//" has become "/a/b" here and gives "b"; "/" is returned whole, since cutting after its
  // slash would leave nothing.
  if (slash == std::string::npos || text.size() == 1) return text;
  return text.substr(slash + 1);
}

PlatformError posixError(int code, Operation operation, const fs::path& path,
                         const std::string& name) {
  const std::string shown = quoted(name.empty() ? displayName(path) : name);
  std::string description = shown + " couldn’t be " + verb(operation);
  if (const char* why = reason(code); *why) {
    description += " because " + std::string(why) + ".";
  } else {
    char buffer[256];
    // GNU strerror_r: thread-safe, returns the text (not always in buffer).
    const char* text = strerror_r(code, buffer, sizeof buffer);
    description += ": " + std::string(text) + ".";
  }
  // The path stays complete although the sentence shows one name, and the two may differ: a failed
  // copy passes the destination's path with the source's name.
  return PlatformError{errnoCode(code), path.string(), description};
}

PlatformError socketRefusedError(const fs::path& path, const std::string& name) {
  return PlatformError{errnoCode(ENOTSUP), path.string(),
                       quoted(name.empty() ? displayName(path) : name) +
                           " couldn’t be copied because it is a socket, which only "
                           "exists while a program uses it."};
}

}  // namespace detail

PlatformError invalidFileNameError(const fs::path& path) {
  return PlatformError{errnoCode(EINVAL), path.string(),
                       "The file name “" + detail::displayName(path) + "” is invalid here."};
}

PlatformError userCancelledError() {
  return PlatformError{errnoCode(ECANCELED), "", "The operation was cancelled."};
}

}  // namespace tessel::files

namespace tessel {
namespace {

class TesselCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tessel"; }
  std::string message(int code) const override {
    switch (static_cast<TesselErrc>(code)) {
      case TesselErrc::unreadableContent:
        return "The file's contents cannot be read";
    }
    return "Unknown error " + std::to_string(code);
  }
};

}  // namespace

// Error categories compare by address, so codes match only if they all use this one object, built
// on first call.
const std::error_category& tesselCategory() {
  static const TesselCategory category;
  return category;
}

}  // namespace tessel
