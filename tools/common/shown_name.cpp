#include "tools/common/shown_name.h"

#include <cstdio>

namespace vor::tools {

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace vor::tools
