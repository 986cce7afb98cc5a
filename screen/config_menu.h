#pragma once
#include "control/vor.h"

namespace vor {
// Asks every setting, shows the summary, confirms and maybe saves.
// Sets vor.state.ConfigDone.
void ConfigMenu(Vor& vor);
}  // namespace vor
