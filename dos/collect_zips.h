#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control/vor.h"

namespace vor {
// Fills ZipList and ZipCount with the *.ZIP entries of `dir` and leaves
// the search text in `dir`. Ends the program (ProgramEnd{0}) when none
// is found. Arms ErrorTrap first.
void CollectZips(Vor& vor, std::string& dir, std::vector<std::string>& ZipList, std::uint16_t& ZipCount);
}  // namespace vor
