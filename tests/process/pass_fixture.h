#pragma once
// The rig of a whole Vor, with the null file and the temporary directory
// name the passes work with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/vor_rig.h"

namespace vor::testing {

struct PassTest : ::testing::Test, VorRig {
  PassTest() {
    vor.state.NullFile = "VOR.PRO";
    vor.state.TempDirName = "\\VRO-DIR";
  }
};

// The ZipList of the given names, each padded to 12 characters.
inline std::vector<std::string> Zips(std::initializer_list<const char*> names) {
  std::vector<std::string> list(1001);
  std::size_t i = 1;
  for (const char* n : names) {
    std::string s(n);
    s.resize(12, ' ');
    list[i++] = s;
  }
  return list;
}

}  // namespace vor::testing
