#pragma once
// Every file argument of the tools is a DOS path. This is the one place
// that turns it into a host path, and a host file's name into the DOS name
// it shows under.

#include <filesystem>
#include <optional>
#include <string>

namespace vor::tools {

// The host path that a DOS path argument names; the file need not exist
// yet (a new last component gets its DOS name). Empty, with `error` set,
// when the argument names nothing on the host's drives.
std::optional<std::filesystem::path> HostPathOf(const std::string& dos_path, std::string& error);

// The 8.3 DOS name of an existing host file, e.g. "VOR.PRO".
std::string DosNameOf(const std::filesystem::path& host_path);

}  // namespace vor::tools
