#pragma once
// DOS drives, names and paths over the host file system. This is the one
// resolver: VOR, its command interpreter and its tools all link it, so
// they agree on every drive, name and alias.
//
// DOS paths use "\" (or "/") between components, may start with a drive
// ("C:") and may be rooted ("\WORK") or relative to the host's current
// directory. Components are matched without regard to case, and blanks at
// the end of a component are ignored.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::host {

// ---------------------------------------------------------------- drives

struct Drive {
  char letter = 'C';  // 'C' to 'Z'
  std::string root;   // real host path: no links, no trailing "/" (but "/")
};

class Drives {
 public:
  // C: is "/" unless VOR_DRIVE_C names another directory; VOR_DRIVE_D to
  // VOR_DRIVE_Z add drives. Each root is resolved through links here, once;
  // a variable that names no directory gives no drive.
  static Drives FromEnvironment();
  explicit Drives(std::vector<Drive> drives = {}) : drives_(std::move(drives)) {}

  const std::vector<Drive>& all() const { return drives_; }
  // Either case of the letter.
  const Drive* Find(char letter) const;
  // The drive whose root is the longest prefix of a real absolute host path.
  const Drive* DriveOf(std::string_view hostPath) const;

 private:
  std::vector<Drive> drives_;
};

// The drive table of this process, read from the environment at first use.
const Drives& HostDrives();
// Reads the environment again (tests that change VOR_DRIVE_x call it).
void ReloadDrives();

// A directory in DOS terms.
struct DosPlace {
  char drive = 'C';
  std::string path;  // "WORK\ZIPS"; "" at the root; DOS names only
  // "C:\WORK\ZIPS", or "C:\" at the root.
  std::string Text() const;
};

// The DOS form of an existing host directory (absolute; links are resolved
// first). Nothing when it lies outside every drive.
std::optional<DosPlace> PlaceOf(const Drives& drives, std::string_view hostDir);
// The DOS form of the host's current directory.
std::optional<DosPlace> CurrentPlace(const Drives& drives);

// The longest DOS directory path after the drive's ":\".
constexpr std::size_t kMaxDosPath = 63;

// Empty when the host's current directory has a DOS form; otherwise the
// one line the program prints before it exits with status 1 (it names
// VOR_DRIVE_C as the remedy).
std::string StartupRefusal(const Drives& drives);

// ----------------------------------------------------------------- names

// DOS upper-cases a to z only; every other byte stays as it is.
inline char UpperDos(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline std::string UpperDos(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperDos(c);
  return out;
}

// Whether a host name is a valid 8.3 DOS name once upper-cased (a-z only;
// no bytes from 80h up).
bool IsPlainDosName(std::string_view hostName);
// The alias BASIS~N.EXT of a host name: two characters of its basis, four
// hexadecimal digits of a hash of the whole name, "~1" and up to three
// characters of its extension. Depends on the name alone.
std::string HashedAlias(std::string_view hostName);
// The DOS name of a host name taken alone: its upper-case form when that
// is a valid 8.3 name, its HashedAlias otherwise. Inside a directory a
// clash can change it (see DosNamesOf); nothing else does.
std::string ShortName(std::string_view hostName);
// A name cut as DOS cuts it, upper-cased: the basis to 8 characters and
// the extension to 3 ("nullfile.proto" -> "NULLFILE.PRO"). Trailing blanks
// are dropped first.
std::string CutTo83(std::string_view name);
// Whether DOS would accept `name` as the name of a new file or directory:
// not empty, at most one dot and not a leading one, none of blank < > | "
// + = ; , [ ] * ? / \ : and no control character or byte from 80h up.
// Longer names are accepted (DOS cuts them to 8.3).
bool IsDosFileName(std::string_view name);
// The same for a whole path: an optional drive letter and ":", then
// components separated by "\" each of which IsDosFileName (or "." / "..").
bool IsDosPath(std::string_view path);

// DOS wildcard matching of an 8.3 name, without regard to case: "*"
// fills the rest of the basis or extension with "?", "?" matches any one
// character or none at the end; "*" alone matches names without an
// extension, "*.*" matches all.
bool WildcardMatch(std::string_view pattern, std::string_view dosName);
bool HasWildcard(std::string_view name);

// --------------------------------------------------------------- listing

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

// -------------------------------------------------------------- resolving

enum class PathStatus {
  Ok,
  FileNotFound,  // the directory exists, the entry does not
  PathNotFound,  // a directory on the way is missing or is not one
  BadName,       // empty, or a name DOS refuses to create
};

struct ResolvedPath {
  PathStatus status = PathStatus::Ok;
  bool exists = false;   // false for a name still to be created
  std::string host;      // host path of the entry (or of the new entry)
  std::string hostDir;   // host path of the directory that holds it
  std::string hostName;  // its host name ("" for a drive's root)
  std::string name;      // its DOS name; for a new entry, its upper-case 8.3 name
  std::string dos;       // the whole DOS path, "C:\WORK\README.TXT"
  bool isDirectory = false;
  int hostErrno = 0;     // why a directory on the way could not be read
};

// Resolves a DOS path to an existing entry (file, directory or link).
// Each component may be its DOS name, its host name (ignoring case), or a
// longer name cut to 8.3. "." and ".." work as in DOS; ".." never climbs
// above a drive's root. Missing last component: FileNotFound.
ResolvedPath Resolve(const Drives& drives, std::string_view dosPath);
// The same, but a missing last component is a new entry (exists false)
// named by its upper-case 8.3 form; BadName when DOS would refuse it.
ResolvedPath ResolveForCreate(const Drives& drives, std::string_view dosPath);

struct ResolvedPattern {
  PathStatus status = PathStatus::Ok;  // Ok or PathNotFound
  std::string hostDir;                 // the directory searched
  DosPlace place;                      // its DOS form
  std::string pattern;                 // the last component, blanks at its end dropped
};

// Splits a search path into its directory, resolved, and its last
// component (a pattern, or a plain name).
ResolvedPattern ResolvePattern(const Drives& drives, std::string_view dosPath);

}  // namespace vor::host

#include "host/dos/dos_file_ops.h"
