#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace vor {
// The list screen of command 3; returns after a key.
void ShowZipList(Screen& s, const std::string& search, const std::vector<std::string>& ZipList, std::uint16_t ZipCount);
}  // namespace vor
