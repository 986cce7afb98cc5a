#pragma once
// PKUNZIP's extraction on libarchive's secure disk writer. Entries that
// could escape the target or cannot be trusted are refused one by one,
// with a message, and the rest is extracted under 8.3 names.

#include <filesystem>

namespace vor::tools {

struct ExtractOptions {
  bool keep_directories = true;  // -d
  bool quiet = false;            // -q: only refusals and errors are shown
};

// Extracts the archive into `target`, an existing directory. Exit status:
// 0 when every entry was extracted, 1 otherwise.
int Extract(const std::filesystem::path& archive, const std::filesystem::path& target, const ExtractOptions& options);

}  // namespace vor::tools
