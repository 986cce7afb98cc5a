#include "tools/pkunzip/central_records.h"

#include <unistd.h>

#include <cstring>

namespace vor::tools {

namespace {

constexpr std::uint64_t kEndRecord = 22, kMaxComment = 65535, kLocator = 20, kEnd64 = 56;
// A central directory larger than this is left to libzip alone.
constexpr std::uint64_t kMaxDirectory = 256u << 20;

std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool ReadFile(int fd, std::uint64_t at, std::string& out, std::uint64_t size) {
  out.resize(size);
  std::uint64_t got = 0;
  while (got < size) {
    ssize_t r = pread(fd, out.data() + got, size - got, static_cast<off_t>(at + got));
    if (r <= 0) return false;
    got += static_cast<std::uint64_t>(r);
  }
  return true;
}

const unsigned char* U(const std::string& s, std::uint64_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// The local header offset from a zip64 extra field, where the record's
// own field says it is there.
std::uint64_t Zip64Offset(const std::string& extra, bool has_usize, bool has_csize, std::uint64_t otherwise) {
  for (std::uint64_t i = 0; i + 4 <= extra.size();) {
    std::uint64_t id = Le(U(extra, i), 2), len = Le(U(extra, i + 2), 2);
    if (i + 4 + len > extra.size()) break;
    if (id == 1) {
      std::uint64_t at = i + 4 + 8 * (has_usize + has_csize);
      return at + 8 <= i + 4 + len ? Le(U(extra, at), 8) : otherwise;
    }
    i += 4 + len;
  }
  return otherwise;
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

std::vector<CentralRecord> ReadCentralRecords(int fd, std::uint64_t file_size) {
  std::vector<CentralRecord> records;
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
    if (i + kEndRecord + Le(U(tail, i + 20), 2) == tail.size()) {
      end = i;
      break;
    }
  }
  if (!end) return records;
  std::uint64_t count = Le(U(tail, *end + 10), 2), size = Le(U(tail, *end + 12), 4), offset = Le(U(tail, *end + 16), 4);
  std::uint64_t end_at = tail_at + *end;
  if ((count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) && end_at >= kLocator) {
    std::string locator, end64;
    if (ReadFile(fd, end_at - kLocator, locator, kLocator) && std::memcmp(locator.data(), "PK\6\7", 4) == 0 &&
        ReadFile(fd, Le(U(locator, 8), 8), end64, kEnd64) && std::memcmp(end64.data(), "PK\6\6", 4) == 0) {
      count = Le(U(end64, 32), 8);
      size = Le(U(end64, 40), 8);
      offset = Le(U(end64, 48), 8);
    }
  }
  std::string dir;
  if (size > kMaxDirectory || offset > file_size || size > file_size - offset || !ReadFile(fd, offset, dir, size))
    return records;
  for (std::uint64_t at = 0; records.size() < count && at + 46 <= dir.size();) {
    if (std::memcmp(dir.data() + at, "PK\1\2", 4) != 0) break;
    std::uint64_t name_len = Le(U(dir, at + 28), 2), extra_len = Le(U(dir, at + 30), 2),
                  comment_len = Le(U(dir, at + 32), 2);
    if (at + 46 + name_len + extra_len + comment_len > dir.size()) break;
    CentralRecord r;
    r.at = offset + at;
    r.flags = static_cast<std::uint16_t>(Le(U(dir, at + 8), 2));
    r.name = dir.substr(at + 46, name_len);
    r.local_offset = Le(U(dir, at + 42), 4);
    if (r.local_offset == 0xFFFFFFFF)
      r.local_offset = Zip64Offset(dir.substr(at + 46 + name_len, extra_len), Le(U(dir, at + 24), 4) == 0xFFFFFFFF,
                                   Le(U(dir, at + 20), 4) == 0xFFFFFFFF, r.local_offset);
    records.push_back(std::move(r));
    at += 46 + name_len + extra_len + comment_len;
  }
  return records;
}

std::optional<std::string> LocalName(const ReadAt& read, std::uint64_t offset) {
  std::string head(30, '\0');
  if (!read(offset, head.data(), head.size()) || std::memcmp(head.data(), "PK\3\4", 4) != 0) return std::nullopt;
  std::string name(Le(U(head, 26), 2), '\0');
  if (!read(offset + 30, name.data(), name.size())) return std::nullopt;
  return name;
}

}  // namespace vor::tools
