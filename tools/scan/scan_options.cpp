/*
 * Turns the argument list into ScanOptions in one pass from left to right, stopping at the first
 * mistake. Exactly one directory is required.
 */
#include "tools/scan/scan_options.h"

#include <strings.h>

namespace vor::tools {

std::optional<ScanOptions> ParseScanArgs(const std::vector<std::string>& args, std::string& error) {
  ScanOptions o;
  auto is = [](const std::string& a, const char* option) { return strcasecmp(a.c_str(), option) == 0; };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Also makes sure that a[0] below is a real character.
    if (a.empty()) continue;
    if (is(a, "/NOPAUSE")) continue;  // SCAN never waits for a key anyway
    if (is(a, "/A"))
      o.all_files = true;
    else if (is(a, "/NOMEM"))
      o.no_memory_check = true;
    else if (is(a, "/REPORT")) {
      if (i + 1 >= args.size()) {
        error = "/REPORT needs a file name";
        return std::nullopt;
      }
      // Takes the next argument as it stands, even one that begins with a slash, and steps over it
      // so that it is not read as the directory.
      o.report = args[++i];
    } else if (a[0] == '/') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.directory.empty()) {
      o.directory = a;
    } else {
      error = "more than one directory given";
      return std::nullopt;
    }
  }
  if (o.directory.empty()) {
    error = "no directory given";
    return std::nullopt;
  }
  return o;
}

}  // namespace vor::tools
