/*
 * Converts between integers and little-endian byte fields of a given width, whatever the byte
 * order of the host.
 */
#pragma once
// ZIP's little-endian fields, read and appended.

#include <cstdint>
#include <string>

namespace vor::tools {

inline uint64_t Le(const char* p, int bytes) {
  uint64_t v = 0;
  // Starts at the highest byte: 0x2C, 0x01 gives 1, then 256 + 44 = 300.
  for (int i = bytes; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

inline void PutLe(std::string& to, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) to += static_cast<char>(v & 0xFF);
}

inline void SetLe(char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<char>(v & 0xFF);
}

}  // namespace vor::tools
