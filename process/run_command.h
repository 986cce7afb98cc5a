#pragma once
// RunCommand: the one way VOR runs an external command.

#include <string>

#include "control/vor.h"

namespace vor {

// One step: "/C " + command (empty: the interactive interpreter); a
// command longer than 124 characters is not run (IllegalFunctionCall).
// Returns whether the command was run; the failure has been shown by then.
bool RunCommand(Vor& vor, const std::string& command);

}  // namespace vor
