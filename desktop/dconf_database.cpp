#include "desktop/dconf_database.h"

#include <QStandardPaths>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace tessel {
namespace {

// GVDB, as GLib's gvdb-format.h lays it out: a header, then a hash table
// whose items each hold a piece of the key (the rest is the parent item's)
// and, for values, a serialised GVariant of type "v".
constexpr std::uint32_t kSignature0 = 0x72615647;  // "GVar"
constexpr std::uint32_t kSignature1 = 0x746e6169;  // "iant"
constexpr std::uint32_t kNoParent = 0xffffffff;
constexpr std::size_t kItemSize = 24;
constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(const QByteArray& data) : data_(data) {}

  bool open() {
    std::uint32_t s0 = 0, s1 = 0;
    if (!raw32(0, s0) || !raw32(4, s1)) return false;
    if constexpr (std::endian::native == std::endian::big) {
      s0 = __builtin_bswap32(s0);
      s1 = __builtin_bswap32(s1);
    }
    // The tables are little-endian always; a file whose signature reads
    // swapped holds values of the other byte order, which a boolean does not
    // have.
    return (s0 == kSignature0 && s1 == kSignature1) ||
           (s0 == __builtin_bswap32(kSignature0) && s1 == __builtin_bswap32(kSignature1));
  }

  // The serialised "v" stored under `key`.
  std::optional<std::string_view> variant(std::string_view key) {
    std::uint32_t start = 0, end = 0;
    if (!u32(16, start) || !u32(20, end) || end < start || end > size()) return std::nullopt;
    std::uint32_t blooms = 0, buckets = 0;
    if (!u32(start, blooms) || !u32(start + 4, buckets)) return std::nullopt;
    blooms &= (1u << 27) - 1;  // the top five bits are the bloom filter's shift
    const std::uint64_t items = start + 8 + 4 * (std::uint64_t(blooms) + buckets);
    if (items > end) return std::nullopt;
    itemsAt_ = static_cast<std::uint32_t>(items);
    itemCount_ = static_cast<std::uint32_t>((end - items) / kItemSize);
    // The tables are small (one item per key and folder): a walk over all
    // items needs neither the hash nor the bloom filter.
    for (std::uint32_t i = 0; i < itemCount_; ++i) {
      char type = 0;
      if (!itemType(i, type) || type != 'v') continue;
      if (fullKeyIs(i, key)) return variantOf(i);
    }
    return std::nullopt;
  }

 private:
  std::size_t size() const { return static_cast<std::size_t>(data_.size()); }

  bool raw32(std::size_t at, std::uint32_t& out) const {
    if (at + 4 > size()) return false;
    std::memcpy(&out, data_.constData() + at, 4);
    return true;
  }
  bool u32(std::size_t at, std::uint32_t& out) const {
    if (!raw32(at, out)) return false;
    if constexpr (std::endian::native == std::endian::big) out = __builtin_bswap32(out);
    return true;
  }
  bool u16(std::size_t at, std::uint16_t& out) const {
    if (at + 2 > size()) return false;
    std::memcpy(&out, data_.constData() + at, 2);
    if constexpr (std::endian::native == std::endian::big) out = __builtin_bswap16(out);
    return true;
  }

  std::size_t item(std::uint32_t i) const { return itemsAt_ + std::size_t(i) * kItemSize; }
  bool itemType(std::uint32_t i, char& type) const {
    if (item(i) + kItemSize > size()) return false;
    type = data_.at(static_cast<qsizetype>(item(i) + 14));
    return true;
  }
  // This item's own piece of the key.
  std::optional<std::string_view> piece(std::uint32_t i) const {
    std::uint32_t start = 0;
    std::uint16_t length = 0;
    if (!u32(item(i) + 8, start) || !u16(item(i) + 12, length)) return std::nullopt;
    if (std::size_t(start) + length > size()) return std::nullopt;
    return std::string_view(data_.constData() + start, length);
  }

  bool fullKeyIs(std::uint32_t i, std::string_view key) const {
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      const auto own = piece(i);
      if (!own || own->size() > key.size() || !key.ends_with(*own)) return false;
      key.remove_suffix(own->size());
      std::uint32_t parent = 0;
      if (!u32(item(i) + 4, parent)) return false;
      if (parent == kNoParent) return key.empty();
      if (parent >= itemCount_) return false;
      i = parent;
    }
    return false;
  }

  std::optional<std::string_view> variantOf(std::uint32_t i) const {
    std::uint32_t start = 0, end = 0;
    if (!u32(item(i) + 16, start) || !u32(item(i) + 20, end)) return std::nullopt;
    if (end < start || end > size()) return std::nullopt;
    return std::string_view(data_.constData() + start, end - start);
  }

  const QByteArray& data_;
  std::uint32_t itemsAt_ = 0;
  std::uint32_t itemCount_ = 0;
};

}  // namespace

QString dconfUserDatabasePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/dconf/user");
}

namespace {

std::optional<std::string_view> storedVariant(const QByteArray& contents, std::string_view key) {
  Reader reader(contents);
  if (!reader.open()) return std::nullopt;
  return reader.variant(key);
}

}  // namespace

// A "v" holds the value's bytes, a zero byte, then the value's type.
std::optional<bool> dconfBoolean(const QByteArray& contents, std::string_view key) {
  const auto variant = storedVariant(contents, key);
  if (!variant || variant->size() != 3 || (*variant)[1] != '\0' || (*variant)[2] != 'b') {
    return std::nullopt;
  }
  if ((*variant)[0] != '\0' && (*variant)[0] != '\1') return std::nullopt;
  return (*variant)[0] == '\1';
}

// A string's bytes end with their own zero byte, before the separator.
std::optional<QString> dconfString(const QByteArray& contents, std::string_view key) {
  auto variant = storedVariant(contents, key);
  if (!variant || !variant->ends_with(std::string_view("\0\0s", 3))) return std::nullopt;
  variant->remove_suffix(3);
  if (variant->find('\0') != std::string_view::npos) return std::nullopt;
  return QString::fromUtf8(variant->data(), static_cast<qsizetype>(variant->size()));
}

}  // namespace tessel
