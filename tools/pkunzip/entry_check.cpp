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

std::optional<std::string> WhyRefused(archive_entry* entry, std::vector<std::string>& components) {
  const char* name = archive_entry_pathname(entry);
  if (!name) name = archive_entry_pathname_utf8(entry);
  if (!name) return "its name cannot be read";
  if (auto why = SplitEntryName(name, components)) return why;
  auto type = archive_entry_filetype(entry);
  if (archive_entry_symlink(entry) || type == AE_IFLNK) return "it is a link";
  if (archive_entry_hardlink(entry)) return "it is a link";
  if (type != AE_IFREG && type != AE_IFDIR) return "it is a device or special file";
  if (archive_entry_is_encrypted(entry)) return "it is encrypted";
  if (type == AE_IFREG && !archive_entry_size_is_set(entry)) return "its size is not declared";
  return std::nullopt;
}

}  // namespace vor::tools
