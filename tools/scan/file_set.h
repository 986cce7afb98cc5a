#pragma once
// The files that SCAN looks at: the files of one directory, not its
// subdirectories; by default only program files, chosen by extension.

#include <filesystem>
#include <string>
#include <vector>

namespace vor::tools {

// COM, EXE, SYS, BIN, DLL, DRV and OV? (overlays), by the DOS name.
bool IsProgramFile(const std::string& dos_name);

struct ScanTarget {
  std::filesystem::path host;
  std::string dos_name;
};

// The regular files of `dir` (links are not followed), in DOS name order;
// only program files unless `all`.
std::vector<ScanTarget> FilesToScan(const std::filesystem::path& dir, bool all);

}  // namespace vor::tools
