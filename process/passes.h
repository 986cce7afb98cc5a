#pragma once
// The processing run: the stamping pass, the scan pass, the tree walk.

#include <cstdint>
#include <string>
#include <vector>

#include "control/vor.h"

namespace vor {

void StampZips(Vor& vor, const std::string& directory, const std::vector<std::string>& ZipList,
               std::uint16_t ZipCount);
void ScanZips(Vor& vor, const std::string& directory, const std::vector<std::string>& ZipList,
              std::uint16_t ZipCount);
void ScanTree(Vor& vor, const std::string& searchText);

}  // namespace vor
