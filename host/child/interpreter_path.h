#pragma once
// Which command interpreter runs VOR's external commands.

#include <filesystem>
#include <optional>

namespace vor::host {

// What COMSPEC names (a host path when it starts with '/', else a DOS
// path through the drives), or without COMSPEC the project's own.
// Nothing when COMSPEC names nothing that exists.
std::optional<std::filesystem::path> InterpreterPath();

// The project's own interpreter COMMAND for the program at `program`:
// beside it (the build tree), else in the configured LIBEXECDIR/vor
// (installed), found relative to the program.
std::optional<std::filesystem::path> OwnInterpreter(const std::filesystem::path& program);

}  // namespace vor::host
