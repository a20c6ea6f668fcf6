/*
 * Makes version 4 UUID text from the kernel's random bytes and recognises text of the same form.
 * Sixteen bytes come from getrandom, or from /dev/urandom where the kernel lacks that call; six
 * bits are then fixed and the rest printed as they came. Recognition looks at length, dashes and
 * digits alone, not at the version or variant.
 */
#include "store/random_uuid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace tessel {
namespace {

int fillFromUrandom(std::uint8_t* bytes, std::size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    // End of file counts as an error too: a read of 0 bytes would otherwise repeat this loop
    // forever.
    if (got <= 0) {
      const int error = got < 0 ? errno : EIO;
      close(fd);
      return error;
    }
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return 0;
}

int fillRandom(std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS)
        return fillFromUrandom(bytes + done, size - done);  // kernels before 3.17
      return errno;
    }
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

Result<std::string> randomUuidString() {
  std::array<std::uint8_t, 16> bytes;
  if (const int error = fillRandom(bytes.data(), bytes.size())) {
    return PlatformError{errnoCode(error), "/dev/urandom",
                         "No random numbers could be read for a new item."};
  }
  // The high half of byte 6 becomes 4: 0xA7 turns into 0x47.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10, so 0xFF turns into 0xBF and this digit is 8, 9, A or B.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes land at text positions 8, 13, 18 and 23, the ones isUuidText
    // tests.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Lower-case digits are refused, as randomUuidString writes none.
bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace tessel
