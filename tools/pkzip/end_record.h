#pragma once
// The archive comment lives at the very end of a ZIP file, after the end
// of central directory record that gives its length. libzip refuses
// comments with control or high bytes, so the tools write them here raw.

#include <string>

namespace vor::tools {

// Largest comment the 16-bit length field can give.
inline constexpr size_t kMaxComment = 65535;
// Size of the end record without its comment.
inline constexpr size_t kEndRecordSize = 22;

// Replaces the comment of the archive open on `fd` with `comment`, exactly.
bool WriteRawComment(int fd, const std::string& comment, std::string& error);

// The 22 bytes of an end record for an archive without entries.
std::string EmptyEndRecord();

}  // namespace vor::tools
