#include "tools/pkunzip/central_records.h"

#include <cstring>

#include "tools/common/file_io.h"
#include "tools/common/zip_fields.h"

namespace vor::tools {

namespace {

constexpr std::uint64_t kEndRecord = 22, kMaxComment = 65535, kLocator = 20, kEnd64 = 56;
// A central directory larger than this is left to libzip alone.
constexpr std::uint64_t kMaxDirectory = 256u << 20;

bool ReadFile(int fd, std::uint64_t at, std::string& out, std::uint64_t size) {
  out.resize(size);
  return PreadAll(fd, out.data(), size, at) == static_cast<std::int64_t>(size);
}

}  // namespace

bool IsUtf8Text(std::string_view s) {
  static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return false;
    size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (n == 4 || n >= s.size() - i) {
      if (n != 0) return false;
    }
    std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::vector<RawCentralRecord> ReadCentralRecords(int fd, std::uint64_t file_size) {
  std::vector<RawCentralRecord> records;
  if (file_size < kEndRecord) return records;
  std::uint64_t tail_at = file_size > kEndRecord + kMaxComment ? file_size - kEndRecord - kMaxComment : 0;
  std::string tail;
  if (!ReadFile(fd, tail_at, tail, file_size - tail_at)) return records;
  // The end record whose comment reaches the end of the file exactly; a
  // signature inside the comment does not.
  std::optional<std::uint64_t> end;
  for (std::uint64_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
    if (std::memcmp(tail.data() + i, "PK\5\6", 4) != 0) continue;
    if (!end) end = i;
    if (i + kEndRecord + Le(tail.data() + i + 20, 2) == tail.size()) {
      end = i;
      break;
    }
  }
  if (!end) return records;
  std::uint64_t count = Le(tail.data() + *end + 10, 2), size = Le(tail.data() + *end + 12, 4),
                offset = Le(tail.data() + *end + 16, 4);
  std::uint64_t end_at = tail_at + *end;
  if ((count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) && end_at >= kLocator) {
    std::string locator, end64;
    if (ReadFile(fd, end_at - kLocator, locator, kLocator) && std::memcmp(locator.data(), "PK\6\7", 4) == 0 &&
        ReadFile(fd, Le(locator.data() + 8, 8), end64, kEnd64) && std::memcmp(end64.data(), "PK\6\6", 4) == 0) {
      count = Le(end64.data() + 32, 8);
      size = Le(end64.data() + 40, 8);
      offset = Le(end64.data() + 48, 8);
    }
  }
  std::string dir;
  if (size > kMaxDirectory || offset > file_size || size > file_size - offset || !ReadFile(fd, offset, dir, size))
    return records;
  for (std::uint64_t at = 0; records.size() < count && at + 46 <= dir.size();) {
    if (std::memcmp(dir.data() + at, "PK\1\2", 4) != 0) break;
    std::uint64_t name_len = Le(dir.data() + at + 28, 2), extra_len = Le(dir.data() + at + 30, 2),
                  comment_len = Le(dir.data() + at + 32, 2);
    if (at + 46 + name_len + extra_len + comment_len > dir.size()) break;
    RawCentralRecord r;
    r.at = offset + at;
    r.flags = static_cast<std::uint16_t>(Le(dir.data() + at + 8, 2));
    r.name = dir.substr(at + 46, name_len);
    r.local_offset = Le(dir.data() + at + 42, 4);
    if (r.local_offset == 0xFFFFFFFF) {
      const size_t skip =
          (Le(dir.data() + at + 24, 4) == 0xFFFFFFFF ? 8 : 0) + (Le(dir.data() + at + 20, 4) == 0xFFFFFFFF ? 8 : 0);
      if (auto field = Zip64OffsetAt(dir.data() + at + 46 + name_len, extra_len, skip))
        r.local_offset = Le(dir.data() + at + 46 + name_len + *field, 8);
    }
    records.push_back(std::move(r));
    at += 46 + name_len + extra_len + comment_len;
  }
  return records;
}

std::optional<std::string> LocalName(const ReadAt& read, std::uint64_t offset) {
  std::string head(30, '\0');
  if (!read(offset, head.data(), head.size()) || std::memcmp(head.data(), "PK\3\4", 4) != 0) return std::nullopt;
  std::string name(Le(head.data() + 26, 2), '\0');
  if (!read(offset + 30, name.data(), name.size())) return std::nullopt;
  return name;
}

}  // namespace vor::tools
