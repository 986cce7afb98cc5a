// Any bytes as a list of archive entry names, one a line (a trailing "/"
// makes a directory): the names that pass are planned as PKUNZIP plans
// them, and the plan keeps every entry inside the target, in 8.3 names,
// every file its own path, every directory one path however often named.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pkunzip/entry_check.h"
#include "tools/pkunzip/short_names.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckComponent(std::string_view c) {
  Check(!c.empty() && c != "." && c != "..");
  size_t dot = c.find('.');
  std::string_view basis = c.substr(0, dot), ext = dot == std::string_view::npos ? "" : c.substr(dot + 1);
  Check(!basis.empty() && basis.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos);
  for (unsigned char ch : c) Check(ch > ' ' && ch < 0x7F && !(ch >= 'a' && ch <= 'z') && ch != '/' && ch != '\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vor::tools::ShortNames names;
  std::set<std::string> files, dirs;
  std::map<std::vector<std::string>, std::string> dir_of;  // original components -> mapped path
  std::vector<std::string> parts;
  for (size_t at = 0; at <= bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string name(bytes.substr(at, end - at));
    at = end + 1;
    bool is_dir = !name.empty() && (name.back() == '/' || name.back() == '\\');
    if (vor::tools::SplitEntryName(name, parts)) continue;
    for (const std::string& p : parts) Check(p != ".." && p.find_first_of("/\\") == std::string::npos && !p.empty());

    std::string path = names.Map(parts, is_dir);
    std::vector<std::string> mapped;
    for (size_t i = 0, j; i <= path.size(); i = j + 1) {
      j = path.find('/', i);
      if (j == std::string::npos) j = path.size();
      mapped.push_back(path.substr(i, j - i));
      CheckComponent(mapped.back());
    }
    Check(mapped.size() == parts.size());
    // Each directory on the way: the same as before, and never a file.
    std::string prefix;
    for (size_t i = 0; i + (is_dir ? 0 : 1) < parts.size(); ++i) {
      prefix += (i ? "/" : "") + mapped[i];
      std::vector<std::string> key(parts.begin(), parts.begin() + static_cast<long>(i) + 1);
      auto [it, added] = dir_of.try_emplace(key, prefix);
      Check(it->second == prefix);
      Check(!files.count(prefix));
      dirs.insert(prefix);
    }
    if (!is_dir) {
      Check(!dirs.count(path));
      Check(files.insert(path).second);
    }
  }
  return 0;
}
