#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control/vor.h"

namespace vor {
// The list screen of command 3; returns after a key.
void ShowZipList(Vor& vor, const std::string& search, const std::vector<std::string>& ZipList,
                 std::uint16_t ZipCount);
}  // namespace vor
