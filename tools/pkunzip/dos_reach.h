#pragma once
// Entries that DOS could not reach: DOS held no directory path longer than
// host/dos's limit, so a program that walks the extracted tree through DOS
// paths could neither scan nor remove what lay deeper. The DOS unzipper
// could not make such paths either.

#include <optional>
#include <string>
#include <string_view>

namespace vor::tools {

// Why the entry at `path` (8.3 components joined by "/") below the target
// whose DOS path is `target_dos` ("C:\WORK\VRO-DIR"; "" when it has none)
// is out of DOS's reach; nothing when it is within it.
std::optional<std::string> BeyondDos(std::string_view target_dos, std::string_view path, bool is_directory);

}  // namespace vor::tools
