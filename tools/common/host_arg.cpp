#include "tools/common/host_arg.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vor::tools {

namespace fs = std::filesystem;

// Stand-in until the shared DOS-path resolver is linked: a drive letter
// maps to its VOR_DRIVE_x root, backslashes to slashes.
std::optional<fs::path> HostPathOf(const std::string& dos_path, std::string& error) {
  if (dos_path.empty()) {
    error = "no file name given";
    return std::nullopt;
  }
  std::string p = dos_path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    std::string var = std::string("VOR_DRIVE_") + drive;
    const char* root = std::getenv(var.c_str());
    if (!root && drive != 'C') {
      error = std::string("drive ") + drive + ": does not exist";
      return std::nullopt;
    }
    std::string rest = p.substr(2);
    if (rest.empty() || rest[0] != '/') return fs::current_path() / rest;
    return fs::path(root ? root : "/") / rest.substr(1);
  }
  return fs::path(p);
}

std::string DosNameOf(const fs::path& host_path) {
  std::string name = host_path.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace vor::tools
