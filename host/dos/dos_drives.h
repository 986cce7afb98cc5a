#pragma once
// DOS drives over host directories, and where a host directory stands in
// DOS terms. One table for VOR, its command interpreter and its tools, so
// that they agree on every drive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::host {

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
// one line the program prints on standard error before it exits with
// status 1: the cause (a VOR_DRIVE_C that names no directory, or the
// directory itself) and the remedy.
std::string StartupRefusal(const Drives& drives);
// The one line for a current directory that has lost its DOS form since
// start-up (removed, or its DOS path grown too long), naming it.
std::string LostDirectoryLine(const Drives& drives);

}  // namespace vor::host
