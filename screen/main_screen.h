#pragma once
#include <string>

#include "control/vor.h"

namespace vor {
// Paints the whole main screen for `directory`; the live fields are left
// empty. Ends in 15 on 1 with the cursor hidden at row 22, column 11.
void DrawMainScreen(Vor& vor, std::string directory);
}  // namespace vor
