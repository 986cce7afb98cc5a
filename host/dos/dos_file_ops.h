#pragma once
// File operations on DOS paths with DOS behaviour. Each returns 0 on
// success or the numbered error the program raises for it:
//   52 an empty or refused name        53 file not found
//   55 the file is already open        61 disk full (EFBIG too)
//   67 no room for a new entry, or too many open files
//   70 a lock (the host reports ETXTBSY or EAGAIN)
//   75 access denied (a read-only file, a directory, no permission)
//   76 path not found
// Read-only files (owner may not write) are refused for writing,
// deleting and replacing by the layer itself, so the rule holds for root.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vor::host {

class Drives;

enum class OpenHow {
  Read,    // the file must exist
  Create,  // created, or emptied when it exists
  Append,  // created when missing
};

struct OpenedFile {
  int fd = -1;
  std::string host;  // the host path that was opened
};

int OpenDosFile(const Drives& drives, std::string_view dosPath, OpenHow how, OpenedFile& out);
// Writes all of `bytes`: 61 when the disk (or the file-size limit) is full.
int WriteAll(int fd, std::string_view bytes);
// Deletes the one entry of exactly this name (a file or a link). A
// missing name or path gives 53; a directory or a read-only file 75.
int DeleteDosFile(const Drives& drives, std::string_view dosPath);
// Deletes every file that matches a wildcard pattern, attribute mask 0
// (no directories), one after another in DOS order. Nothing matched
// (a missing path included) gives 53; a read-only file stops it with 75,
// the remaining matches staying.
int DeleteDosPattern(const Drives& drives, std::string_view dosPattern);
// Removes an empty directory: 75 when it is not empty or access is
// denied, 76 otherwise.
int RemoveDosDir(const Drives& drives, std::string_view dosPath);
// Creates a directory under its upper-case 8.3 name.
int MakeDosDir(const Drives& drives, std::string_view dosPath);
// Renames a file, replacing `to` atomically when it exists (rename(2)).
// A read-only target is not replaced (75).
int RenameDosFile(const Drives& drives, std::string_view from, std::string_view to);
// The size of an existing regular file (links followed).
std::optional<std::int64_t> DosFileSize(const Drives& drives, std::string_view dosPath);

// The numbered error for an errno of opening, creating or writing.
int OpenErrorCode(int err, bool creating);

}  // namespace vor::host
