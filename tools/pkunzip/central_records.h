#pragma once
// The archive's central records read straight from its bytes, beside
// libzip: for what libzip does not tell (the local header's own name) and
// for the one thing it refuses whole archives for (a name flagged UTF-8
// that is not UTF-8), so those can be mended before libzip reads them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::tools {

struct RawCentralRecord {
  std::uint64_t at = 0;            // where the record starts in the file
  std::uint16_t flags = 0;         // general purpose bits; bit 11: the name is UTF-8
  std::string name;                // raw bytes
  std::uint64_t local_offset = 0;  // where its local header starts
};

inline constexpr std::uint16_t kUtf8Flag = 0x0800;

// The records that the end record locates, in order; empty when the file
// holds no readable central directory.
std::vector<RawCentralRecord> ReadCentralRecords(int fd, std::uint64_t file_size);

// Reads `size` bytes at `at` into `out`; false when they are not there.
using ReadAt = std::function<bool(std::uint64_t at, char* out, std::uint64_t size)>;

// The name the local header at `offset` gives, if a local header is there.
std::optional<std::string> LocalName(const ReadAt& read, std::uint64_t offset);

// UTF-8 without control characters (tab, CR and LF aside): what libzip
// takes a name flagged UTF-8 to be.
bool IsUtf8Text(std::string_view bytes);

}  // namespace vor::tools
