#pragma once
// Which archive entries PKUNZIP refuses before writing anything: names
// that could lead outside the target, and entries that are not plain
// files or directories or whose data cannot be trusted.

#include <archive_entry.h>

#include <optional>
#include <string>
#include <vector>

namespace vor::tools {

// The components of an entry name, "/" and "\" both separating, "."
// dropped; or the reason the name is refused (absolute, drive letter, "..").
std::optional<std::string> SplitEntryName(const std::string& name, std::vector<std::string>& components);

// Why the entry is refused, or nothing when it may be extracted.
std::optional<std::string> WhyRefused(archive_entry* entry, std::vector<std::string>& components);

}  // namespace vor::tools
