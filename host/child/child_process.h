#pragma once
// A child on the parent's own terminal.

#include <filesystem>
#include <string>
#include <vector>

#include "host/child/child_end.h"

namespace vor::host {

// Starts `program` with `argv` (its name first), with interrupts
// ignored, and waits for it.
ChildEnd RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace vor::host
