#include "tools/common/shown_name.h"

#include <cstdio>

namespace vor::tools {

namespace {

void Escape(std::string& out, unsigned char c) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
}

// The length of the well-formed UTF-8 sequence at `s`, or 0.
size_t Utf8Length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const size_t n = b(0) >= 0xF0 && b(0) <= 0xF4 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC2 && b(0) < 0xE0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  if (n == 3 && ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) >= 0xA0))) return 0;
  if (n == 4 && ((b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        Escape(shown, c);
      else
        shown += static_cast<char>(c);
      ++i;
      continue;
    }
    // C1 controls act too: as UTF-8 (C2 80 to C2 9F) on a UTF-8 terminal,
    // as single bytes on an 8-bit one.
    const size_t n = Utf8Length(name.substr(i));
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
    if (n && !c1) {
      shown.append(name.substr(i, n));
      i += n;
    } else if (c1) {
      Escape(shown, c);
      Escape(shown, static_cast<unsigned char>(name[i + 1]));
      i += 2;
    } else {
      if (c < 0xA0)
        Escape(shown, c);
      else
        shown += static_cast<char>(c);
      ++i;
    }
  }
  return shown;
}

}  // namespace vor::tools
