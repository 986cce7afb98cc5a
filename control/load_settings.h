#pragma once
// Settings and VOR.CFG.

#include "control/vor.h"

namespace vor {

// Reads VOR.CFG of the current directory into the settings, creates the
// null file and sets NullFile. Arms ConfigMissingTrap first.
void LoadSettings(Vor& vor);
// Writes the nine settings to VOR.CFG of the current directory.
void SaveSettings(Vor& vor);

}  // namespace vor
