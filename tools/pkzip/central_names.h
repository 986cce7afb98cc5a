#pragma once
// Entry names as the central directory stores them. libzip reads a NUL in
// a name as a blank and would write the blank back, so an archive whose
// names hold one is looked at here, byte for byte.

#include <optional>
#include <string>

namespace vor::tools {

// The first central-directory name of the archive open on `fd` that holds
// a NUL byte, in `found`. False, with `error` set, when the end record or
// the central directory cannot be read.
bool FindNameWithNul(int fd, std::optional<std::string>& found, std::string& error);

}  // namespace vor::tools
