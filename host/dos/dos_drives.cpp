// The drive table and the DOS form of host directories.

#include "host/dos/dos_drives.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "host/dos/dos_listing.h"
#include "host/dos/dos_names.h"

namespace vor::host {

namespace {

// Gives an absolute path without links, which the prefix tests in IsUnder depend on. A missing
// path and one that is not a directory both give nothing.
std::optional<std::string> RealDirectory(const char* path) {
  char buf[PATH_MAX];
  if (!realpath(path, buf)) return std::nullopt;
  struct stat st;
  if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string(buf);
}

// Whether `root` is `path` or a leading run of its components.
bool IsUnder(std::string_view path, std::string_view root) {
  // The root needs its own case: for "/home" the boundary test below would look for a "/" at index
  // 1 and find "h".
  if (root == "/") return !path.empty() && path.front() == '/';
  if (path.substr(0, root.size()) != root) return false;
  // The match must end at a component boundary: "/srv/dos" holds "/srv/dos/a" but not "/srv/dosx",
  // where index 8 is "x".
  return path.size() == root.size() || path[root.size()] == '/';
}

std::unique_ptr<Drives>& Table() {
  static std::unique_ptr<Drives> table;
  return table;
}

}  // namespace

Drives Drives::FromEnvironment() {
  std::vector<Drive> drives;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    std::string var = std::string("VOR_DRIVE_") + letter;
    const char* value = getenv(var.c_str());
    // An empty variable counts as unset. Only an unset C falls back to "/"; a C that names no
    // directory gets no drive, which StartupRefusal then reports.
    if (letter == 'C' && (!value || !*value)) value = "/";
    if (!value || !*value) continue;
    if (auto root = RealDirectory(value)) drives.push_back({letter, *root});
  }
  return Drives(std::move(drives));
}

const Drive* Drives::Find(char letter) const {
  letter = UpperDos(letter);
  for (const Drive& d : drives_)
    if (d.letter == letter) return &d;
  return nullptr;
}

const Drive* Drives::DriveOf(std::string_view hostPath) const {
  const Drive* best = nullptr;
  // With C at "/" and D at "/srv", "/srv/a" belongs to D. Of two drives with the same root the
  // earlier in the table wins, because a later one must be strictly longer.
  for (const Drive& d : drives_)
    if (IsUnder(hostPath, d.root) && (!best || d.root.size() > best->root.size())) best = &d;
  return best;
}

const Drives& HostDrives() {
  if (!Table()) ReloadDrives();
  return *Table();
}

// The old table is destroyed here, so references from HostDrives and Drive pointers taken from it
// must not be kept across this call.
void ReloadDrives() { Table() = std::make_unique<Drives>(Drives::FromEnvironment()); }

std::string DosPlace::Text() const { return std::string(1, drive) + ":\\" + path; }

std::optional<DosPlace> PlaceOf(const Drives& drives, std::string_view hostDir) {
  // Drive roots are real paths, so the directory must be resolved too before DriveOf can compare
  // them.
  auto real = RealDirectory(std::string(hostDir).c_str());
  if (!real) return std::nullopt;
  const Drive* drive = drives.DriveOf(*real);
  if (!drive) return std::nullopt;
  DosPlace place{drive->letter, ""};
  for (const DosName& n : NamesBelow(drive->root, *real)) {
    if (!place.path.empty()) place.path += '\\';
    place.path += n.dos;
  }
  return place;
}

std::optional<DosPlace> CurrentPlace(const Drives& drives) {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return std::nullopt;
  return PlaceOf(drives, buf);
}

namespace {

// Why the current directory has no DOS form, with the directory named;
// "" when it has one.
std::string NoDosForm(const Drives& drives, std::string& cwd) {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) {
    cwd = "the current directory";
    return "vor: the current directory is gone (it was removed or moved away)";
  }
  cwd = buf;
  auto place = CurrentPlace(drives);
  if (!place) return "vor: " + cwd + " lies outside every DOS drive";
  // The limit leaves out the drive letter and ":\": a path of 63 characters passes and one of 64
  // is refused.
  if (place->path.size() > kMaxDosPath)
    return "vor: " + cwd + " is too deep for DOS (" + place->Text() + " is longer than 63 characters after \":\\\")";
  return "";
}

}  // namespace

std::string StartupRefusal(const Drives& drives) {
  const char* named = getenv("VOR_DRIVE_C");
  // Tested before the current directory, so that a bad VOR_DRIVE_C is named as the cause and not
  // hidden behind a message about a directory outside every drive.
  if (named && *named && !drives.Find('C'))
    return std::string("vor: VOR_DRIVE_C names ") + named + ", which is no directory; set it to an existing directory";
  std::string cwd;
  std::string why = NoDosForm(drives, cwd);
  if (why.empty()) return why;
  // Tells the two remedies apart: a directory with a place is too deep and needs a nearer root,
  // one without needs a root above it.
  auto place = CurrentPlace(drives);
  if (!place) return why + "; set VOR_DRIVE_C to a directory above it";
  return why + "; set VOR_DRIVE_C to a directory nearer to it";
}

std::string LostDirectoryLine(const Drives& drives) {
  std::string cwd;
  std::string why = NoDosForm(drives, cwd);
  // NoDosForm looks at the directory afresh, so it may find nothing wrong by now; the line then
  // still names the directory.
  if (why.empty()) return "vor: " + cwd + " could not be read as a DOS directory";
  return why + ", so the run stops";
}

}  // namespace vor::host
