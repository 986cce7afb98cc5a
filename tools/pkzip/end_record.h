#pragma once
// The end of central directory record closes a ZIP file; the archive
// comment follows it, its length the record's last field. PKZIP writes
// the comment there raw: libzip refuses comments with control or high
// bytes.

#include <cstddef>

namespace vor::tools {

// Largest comment the 16-bit length field can give.
inline constexpr size_t kMaxComment = 65535;
// Size of the end record without its comment.
inline constexpr size_t kEndRecordSize = 22;

}  // namespace vor::tools
