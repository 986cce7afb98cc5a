#include "tools/pkunzip/dos_reach.h"

#include "host/dos/dos_drives.h"

namespace vor::tools {

std::optional<std::string> BeyondDos(std::string_view target_dos, std::string_view path, bool is_directory) {
  using vor::host::kMaxDosPath;
  const std::string limit = std::to_string(kMaxDosPath);
  if (target_dos.size() < 3) return "the target lies outside every DOS drive";
  // What must fit is a directory's path after "C:\": a file's 8.3 name
  // always fits behind it.
  const std::string_view below = target_dos.substr(3);
  if (below.size() > kMaxDosPath)
    return "the target's DOS path " + std::string(target_dos) + " is longer than the " + limit +
           " characters DOS allows";
  std::string_view dir = path;
  if (!is_directory) {
    const size_t slash = path.rfind('/');
    dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }
  const size_t length = dir.empty() ? below.size() : below.size() + (below.empty() ? 0 : 1) + dir.size();
  if (length <= kMaxDosPath) return std::nullopt;
  return "its directory's DOS path would be " + std::to_string(length) + " characters long after \"" +
         std::string(target_dos.substr(0, 3)) + "\", more than the " + limit + " DOS allows";
}

}  // namespace vor::tools
