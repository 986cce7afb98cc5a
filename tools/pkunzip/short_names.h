#pragma once
// The 8.3 names that extracted files and directories get, as DOS
// unzippers gave them: upper case, characters DOS refuses replaced by "_",
// the basis cut to 8 characters and the extension to 3. Two entries that
// would get the same name get distinct ones, so no extracted file hides
// another from the scan.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vor::tools {

// The 8.3 form of one name taken alone; the extension is what follows
// the last dot, so "setup.v2.exe" stays a program file: "SETUP_V2.EXE".
std::string DosComponent(std::string_view name);

class ShortNames {
 public:
  // The relative path, components joined by "/", that an entry with
  // these path components gets. The same components give the same path
  // again; a file and a directory of one name are told apart.
  std::string Map(const std::vector<std::string>& components, bool is_directory);

 private:
  std::string MapOne(const std::string& parent, const std::string& component, bool is_directory);

  // (mapped parent, original name, is a directory) -> 8.3 name
  std::map<std::tuple<std::string, std::string, bool>, std::string> given_;
  std::set<std::pair<std::string, std::string>> taken_;  // (mapped parent, 8.3 name)
};

}  // namespace vor::tools
