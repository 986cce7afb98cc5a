#pragma once
// The three handlers of numbered errors.

#include "control/vor.h"

namespace vor {

// The red box at rows 20 to 23, two tones, a key; resumes at the next step.
Resume ErrorTrap(Vor& vor, int code);
// The missing-configuration screen, the menu until it is done; retries.
Resume ConfigMissingTrap(Vor& vor, int code);
// Arms ErrorTrap and resumes at the next step, showing nothing.
Resume KillTrap(Vor& vor, int code);

// Hands the three handlers to vor.trap.
void InstallTraps(Vor& vor);

}  // namespace vor
