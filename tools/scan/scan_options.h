#pragma once
// SCAN's command line: SCAN DIR /NOPAUSE [/A] [/NOMEM] [/REPORT FILE].
// Options in any case and any order; the interpreter has already split
// the line at runs of blanks.

#include <optional>
#include <string>
#include <vector>

namespace vor::tools {

struct ScanOptions {
  std::string directory;  // DOS path
  bool all_files = false;
  bool no_memory_check = false;
  std::string report;  // DOS path, "" for none
};

// The options, or nothing with `error` saying what is wrong.
std::optional<ScanOptions> ParseScanArgs(const std::vector<std::string>& args, std::string& error);

}  // namespace vor::tools
