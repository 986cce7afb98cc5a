/*
 * Selects the files of one directory to be scanned, by file type and, unless all are wanted, by
 * DOS extension. A directory that cannot be listed gives an empty set, with no error.
 */
#include "tools/scan/file_set.h"

#include <strings.h>

#include "host/dos/dos_listing.h"

namespace vor::tools {

bool IsProgramFile(const std::string& dos_name) {
  size_t dot = dos_name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = dos_name.substr(dot + 1);
  for (const char* e : {"COM", "EXE", "SYS", "BIN", "DLL", "DRV"})
    if (strcasecmp(ext.c_str(), e) == 0) return true;
  // Takes OVL, OVR or OV1, but neither OV nor OVLY.
  return ext.size() == 3 && strncasecmp(ext.c_str(), "OV", 2) == 0;
}

std::vector<ScanTarget> FilesToScan(const std::filesystem::path& dir, bool all) {
  std::vector<ScanTarget> files;
  auto listing = vor::host::ListDirectory(dir.string(), false);
  if (!listing) return files;
  for (const auto& e : *listing) {
    std::error_code ec;
    // When the status cannot be read, the type is not regular and the entry is left out.
    if (std::filesystem::symlink_status(dir / e.host, ec).type() != std::filesystem::file_type::regular) continue;
    if (all || IsProgramFile(e.dos)) files.push_back({dir / e.host, e.dos});
  }
  return files;
}

}  // namespace vor::tools
