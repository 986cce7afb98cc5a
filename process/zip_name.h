#pragma once
// A ZipList entry as the command lines use it: without its padding.

#include <string>
#include <string_view>

namespace vor {

inline std::string ZipName(std::string_view entry) {
  const auto end = entry.find_last_not_of(' ');
  return std::string(entry.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace vor
