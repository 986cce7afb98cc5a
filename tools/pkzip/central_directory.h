#pragma once
// An archive's central directory as stored, byte for byte, so that an
// update can keep every record it does not change exactly as it was and
// write only what is new. libzip reads a NUL in a name as a blank; here a
// name is what the archive holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vor::tools {

inline constexpr uint64_t kNoZip64Field = UINT64_MAX;

struct CentralRecord {
  size_t at = 0, size = 0;  // within CentralDirectory::bytes
  size_t name_size = 0;
  uint64_t local_offset = 0;  // of the entry's local header
  // Where, within the record, its zip64 offset field lies, if it has one.
  uint64_t zip64_offset_at = kNoZip64Field;
};

struct CentralDirectory {
  uint64_t offset = 0;  // of the directory in the file
  std::string bytes;    // the directory as stored
  std::vector<CentralRecord> records;
  std::string comment;      // the archive comment as stored
  uint64_t end_record = 0;  // where the end record lies in the file

  std::string_view Name(const CentralRecord& r) const { return std::string_view(bytes).substr(r.at + 46, r.name_size); }
};

// Reads the central directory of the archive open on `fd`. False, with
// `error` set, when its end records or any record cannot be read, or an
// entry does not lie before the directory.
bool ReadCentralDirectory(int fd, CentralDirectory& cd, std::string& error);

}  // namespace vor::tools
