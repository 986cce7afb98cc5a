#pragma once
// ZIP's little-endian fields, read and appended.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vor::tools {

inline uint64_t Le(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

inline void PutLe(std::string& to, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) to += static_cast<char>(v & 0xFF);
}

inline void SetLe(char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<char>(v & 0xFF);
}

// Where the local header offset lies in a central record's extra fields
// (`extra`, `size` bytes): inside the zip64 field, past the sizes that
// the record's own fields hand to it (`skip`: 0, 8 or 16 bytes). Nothing
// when no zip64 field is long enough to hold it.
inline std::optional<size_t> Zip64OffsetAt(const char* extra, size_t size, size_t skip) {
  for (size_t at = 0; at + 4 <= size;) {
    const size_t id = Le(extra + at, 2), len = Le(extra + at + 2, 2);
    if (at + 4 + len > size) break;
    if (id == 1 && skip + 8 <= len) return at + 4 + skip;
    at += 4 + len;
  }
  return std::nullopt;
}

}  // namespace vor::tools
