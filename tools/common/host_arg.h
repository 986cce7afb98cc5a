#pragma once
// Every file argument of the tools is a DOS path, resolved through the
// project's one resolver (host/dos) so the tools and VOR agree on every
// drive, name and alias.

#include <filesystem>
#include <optional>
#include <string>

namespace vor::tools {

struct HostArg {
  std::filesystem::path host;  // where it is, or will be created
  std::string dos;             // the whole DOS path, "C:\WORK\A.ZIP"
  bool exists = false;
  bool is_directory = false;
};

// The entry a DOS path argument names; it need not exist yet (a new last
// component gets its upper-case 8.3 name). Empty, with `error` set, when
// the path cannot name anything.
std::optional<HostArg> ResolveArg(const std::string& dos_path, std::string& error);
// The same for a directory the tool makes for its own output when it is
// missing (host/dos ResolveToMake).
std::optional<HostArg> ResolveOwnDir(const std::string& dos_path, std::string& error);

// An archive named without an extension is NAME.ZIP, as the DOS tools had it.
std::string WithZipExtension(std::string dos_name);

// The 8.3 DOS name of an existing host file, e.g. "VOR.PRO".
std::string DosNameOf(const std::filesystem::path& host_path);

}  // namespace vor::tools
