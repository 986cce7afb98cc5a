#pragma once
// The entry names PKUNZIP refuses before writing anything: names that
// could lead outside the target.

#include <optional>
#include <string>
#include <vector>

namespace vor::tools {

// The components of an entry name, "/" and "\" both separating, "."
// dropped; or the reason the name is refused (absolute, drive letter, "..").
std::optional<std::string> SplitEntryName(const std::string& name, std::vector<std::string>& components);

}  // namespace vor::tools
