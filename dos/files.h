#pragma once
// The program's own file handling, on DOS names: open, create, read,
// write, close, delete, remove directory. Each failing call raises the
// numbered error DOS would give (Trap::Raise), so every call must run
// inside a Trap::Step; the caller chooses the step boundaries.
//
// Codes: open for reading of a missing file 53; a missing path 76;
// access denied 75 (70 for a lock); no room for a new entry or too many
// open files 67; an empty name, or a file number that is not open 52; a
// file number still open 55; a full disk on writing 61.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vor::dos {

enum class FileMode {
  Input,   // the file must exist
  Output,  // created, or emptied when it exists
  Append,  // created when missing
};

class FileTable {
 public:
  FileTable();
  ~FileTable();

  void Open(int number, std::string_view dosName, FileMode mode);
  // The next byte of an open input file, or nothing at the end.
  std::optional<std::uint8_t> ReadByte(int number);
  void Write(int number, std::string_view bytes);
  void Close(int number);
  bool IsOpen(int number) const;
  void CloseAll();

  // Deletes the one file of exactly this name (no wildcards).
  void Delete(std::string_view dosName);
  // Deletes every match of a wildcard pattern with attribute mask 0, one
  // after another: nothing matched 53; a read-only file stops it with 75.
  void DeletePattern(std::string_view dosPattern);
  // Removes an empty directory: 75 when not empty or denied, else 76.
  void RemoveDir(std::string_view dosName);
  // Renames a file over another in the same directory.
  void Rename(std::string_view fromDosName, std::string_view toDosName);
  // The size of an existing file, or nothing when there is none.
  std::optional<std::int64_t> SizeOf(std::string_view dosName) const;

 private:
  struct Open_;
  std::map<int, std::unique_ptr<Open_>> open_;
};

}  // namespace vor::dos
