#include "tools/pkunzip/entry_check.h"

#include <cctype>

namespace vor::tools {

std::optional<std::string> SplitEntryName(const std::string& name, std::vector<std::string>& components) {
  components.clear();
  if (name.empty()) return "it has no name";
  if (name[0] == '/' || name[0] == '\\') return "its path is absolute";
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return "its path names a drive";
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') {
      part += name[i];
      continue;
    }
    if (part == "..") return "its path leads out of the target";
    if (!part.empty() && part != ".") components.push_back(part);
    part.clear();
  }
  if (components.empty()) return "it has no name";
  return std::nullopt;
}

}  // namespace vor::tools
