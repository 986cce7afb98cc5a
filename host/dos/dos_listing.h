#pragma once
// Host directories listed as DOS sees them: the DOS name of every entry,
// clashes settled, and its attributes, size and times.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::host {

namespace attr {
constexpr std::uint8_t ReadOnly = 0x01;
constexpr std::uint8_t Directory = 0x10;
constexpr std::uint8_t Archive = 0x20;
}  // namespace attr

struct DosName {
  std::string dos;   // the 8.3 name
  std::string host;  // the host name
};

// The DOS names of a directory's entries (no "." and ".."), sorted in
// byte order of the DOS names. Of two host names that get the same
// name, the first in byte order keeps it and the other takes its
// HashedAlias; a clash of aliases falls back to numbering ~2, ~3, ...
// Nothing when the directory cannot be read.
std::optional<std::vector<DosName>> DosNamesOf(std::string_view hostDir);
// The DOS name of one entry of a directory; ShortName when not listed.
std::string DosNameIn(std::string_view hostDir, std::string_view hostName);
// The directories from `root` down to `hostPath`, a real path at or
// below it, each by its host name and its DOS name in its parent.
std::vector<DosName> NamesBelow(std::string_view root, std::string_view hostPath);

struct DosEntry {
  std::string dos;
  std::string host;  // "." and ".." for those
  std::uint8_t attribute = 0;
  std::uint32_t size = 0;  // capped at FFFFFFFFh
  std::uint16_t time = 0;  // DOS time word of the last write
  std::uint16_t date = 0;  // DOS date word of the last write
};

// The attributes, size and times of one host entry, never following a
// link (a link is a file): directory 10h, regular file or anything else
// 20h, plus read-only 01h when its owner may not write it.
std::optional<DosEntry> StatEntry(std::string_view hostDir, std::string_view hostName);
// Every entry of a directory as DOS sees it, in DosNamesOf order, with "."
// and ".." first when `withDots`. Nothing when it cannot be read.
std::optional<std::vector<DosEntry>> ListDirectory(std::string_view hostDir, bool withDots);

// Local time as DOS stores it: time = hour<<11 | minute<<5 | seconds/2,
// date = (year-1980)<<9 | month<<5 | day; clamped to 1980-2107.
void DosTimeDate(std::time_t when, std::uint16_t& time, std::uint16_t& date);

}  // namespace vor::host
