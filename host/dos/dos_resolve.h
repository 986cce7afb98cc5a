#pragma once
// DOS paths resolved to host paths. This is the one resolver: VOR, its
// command interpreter and its tools all link it, so they agree on every
// name and alias.
//
// DOS paths use "\" (or "/") between components, may start with a drive
// ("C:") and may be rooted ("\WORK") or relative to the host's current
// directory. Components are matched without regard to case, and blanks at
// the end of a component are ignored.

#include <string>
#include <string_view>

#include "host/dos/dos_drives.h"

namespace vor::host {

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
  int hostErrno = 0;  // why a directory on the way could not be read
};

// Resolves a DOS path to an existing entry (file, directory or link).
// Each component may be its DOS name, its host name (ignoring case), or a
// longer name cut to 8.3. "." and ".." work as in DOS; ".." never climbs
// above a drive's root. Missing last component: FileNotFound.
ResolvedPath Resolve(const Drives& drives, std::string_view dosPath);
// The same, but a missing last component is a new entry (exists false)
// named by its upper-case 8.3 form; BadName when DOS would refuse it.
ResolvedPath ResolveForCreate(const Drives& drives, std::string_view dosPath);
// ResolveForCreate for an entry the caller makes for its own work when it
// is missing (a tool's work directory): a plain name is looked for under
// its upper- and lower-case spellings only, so that no directory is read
// for a mixed-case twin. Such a twin is not the caller's and is left as it
// was. Never for a name that must find the user's own entry.
ResolvedPath ResolveToMake(const Drives& drives, std::string_view dosPath);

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
