// Opening, writing, deleting, removing and renaming on DOS paths, with
// the numbered errors DOS programs got for them.

#include "host/dos/dos_file_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos/dos_drives.h"
#include "host/dos/dos_listing.h"
#include "host/dos/dos_names.h"
#include "host/dos/dos_resolve.h"
#include "host/write_fully.h"

namespace vor::host {

namespace {

bool ReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

int UnlinkCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return 53;
    default:
      return 75;
  }
}

// Whether `dir` is the current directory or holds it: DOS refuses to
// remove those, a host does not.
bool HoldsCurrentDir(const std::string& dir) {
  char cwd[PATH_MAX], real[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd) || !realpath(dir.c_str(), real)) return false;
  std::string_view c = cwd, r = real;
  return c.substr(0, r.size()) == r && (c.size() == r.size() || c[r.size()] == '/' || r == "/");
}

// A directory on the way that could not be read: no handle left, or no
// permission, is not a missing path.
int PathCode(const ResolvedPath& r) {
  switch (r.hostErrno) {
    case EMFILE:
    case ENFILE:
      return 67;
    case EACCES:
    case EPERM:
      return 75;
    default:
      return 76;
  }
}

}  // namespace

int OpenErrorCode(int err, bool creating) {
  switch (err) {
    case ENOENT:
      return creating ? 76 : 53;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 76;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 75;
    case ETXTBSY:
    case EAGAIN:
    case EBUSY:
      return 70;
    case EMFILE:
    case ENFILE:
      return 67;
    case ENOSPC:
    case EDQUOT:
      return creating ? 67 : 61;
    case EFBIG:
      return 61;
    case EIO:
      return 57;
    default:
      return 75;
  }
}

int OpenDosFile(const Drives& drives, std::string_view dosPath, OpenHow how, OpenedFile& out) {
  bool creating = how != OpenHow::Read;
  ResolvedPath r = creating ? ResolveForCreate(drives, dosPath) : Resolve(drives, dosPath);
  switch (r.status) {
    case PathStatus::Ok:
      break;
    case PathStatus::BadName:
      return 52;
    case PathStatus::FileNotFound:
      return 53;
    case PathStatus::PathNotFound:
      return PathCode(r);
  }
  if (r.exists) {
    struct stat st;
    if (stat(r.host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return 75;
      if (creating && ReadOnly(st)) return 75;
    }
  }
  int flags = O_CLOEXEC;
  if (how == OpenHow::Read) flags |= O_RDONLY;
  if (how == OpenHow::Create) flags |= O_WRONLY | O_CREAT | O_TRUNC;
  if (how == OpenHow::Append) flags |= O_WRONLY | O_CREAT | O_APPEND;
  int fd = open(r.host.c_str(), flags, 0666);
  if (fd < 0) return OpenErrorCode(errno, creating && !r.exists);
  out.fd = fd;
  out.host = r.host;
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  const int err = WriteFully(fd, bytes);
  if (err == 0) return 0;
  if (err == EBADF) return 52;
  if (err == EIO) return 57;
  return 61;
}

int DeleteDosFile(const Drives& drives, std::string_view dosPath) {
  ResolvedPath r = Resolve(drives, dosPath);
  if (r.status != PathStatus::Ok || r.hostName.empty()) return 53;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0) return 53;
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) return 75;
  return unlink(r.host.c_str()) == 0 ? 0 : UnlinkCode(errno);
}

int DeleteDosPattern(const Drives& drives, std::string_view dosPattern) {
  ResolvedPattern p = ResolvePattern(drives, dosPattern);
  if (p.status != PathStatus::Ok) return 53;
  auto entries = ListDirectory(p.hostDir, false);
  if (!entries) return 53;
  int dfd = open(p.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 53;
  bool any = false;
  int code = 0;
  for (const DosEntry& e : *entries) {
    if ((e.attribute & attr::Directory) || !WildcardMatch(p.pattern, e.dos)) continue;
    any = true;
    if (e.attribute & attr::ReadOnly) {
      code = 75;
      break;
    }
    // Gone meanwhile: DOS's own walk would not have met it either.
    if (unlinkat(dfd, e.host.c_str(), 0) != 0 && errno != ENOENT) {
      code = 75;
      break;
    }
  }
  close(dfd);
  return any ? code : 53;
}

int RemoveDosDir(const Drives& drives, std::string_view dosPath) {
  ResolvedPath r = Resolve(drives, dosPath);
  if (r.status != PathStatus::Ok || r.hostName.empty()) return r.hostName.empty() && r.exists ? 75 : 76;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 76;
  if (HoldsCurrentDir(r.host)) return 75;
  if (rmdir(r.host.c_str()) == 0) return 0;
  switch (errno) {
    case ENOTEMPTY:
    case EEXIST:
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
      return 75;
    default:
      return 76;
  }
}

int MakeDosDir(const Drives& drives, std::string_view dosPath) {
  ResolvedPath r = ResolveForCreate(drives, dosPath);
  switch (r.status) {
    case PathStatus::Ok:
      break;
    case PathStatus::BadName:
      return 52;
    default:
      return 76;
  }
  if (r.exists) return 75;
  if (mkdir(r.host.c_str(), 0777) == 0) return 0;
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return 76;
    case ENOSPC:
    case EDQUOT:
    case EMLINK:
      return 67;
    default:
      return 75;
  }
}

int RenameDosFile(const Drives& drives, std::string_view from, std::string_view to) {
  ResolvedPath f = Resolve(drives, from);
  switch (f.status) {
    case PathStatus::Ok:
      break;
    case PathStatus::BadName:
      return 52;
    case PathStatus::FileNotFound:
      return 53;
    case PathStatus::PathNotFound:
      return 76;
  }
  if (f.hostName.empty()) return 75;
  ResolvedPath t = ResolveForCreate(drives, to);
  switch (t.status) {
    case PathStatus::Ok:
      break;
    case PathStatus::BadName:
      return 52;
    default:
      return 76;
  }
  if (t.exists) {
    if (t.host == f.host) return 0;
    struct stat st;
    if (lstat(t.host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ReadOnly(st))) return 75;
  }
  if (rename(f.host.c_str(), t.host.c_str()) == 0) return 0;
  switch (errno) {
    case EXDEV:
      return 74;
    case ENOSPC:
    case EDQUOT:
      return 67;
    case ENOENT:
      return 53;
    default:
      return 75;
  }
}

std::optional<std::int64_t> DosFileSize(const Drives& drives, std::string_view dosPath) {
  ResolvedPath r = Resolve(drives, dosPath);
  if (r.status != PathStatus::Ok || !r.exists) return std::nullopt;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size;
}

}  // namespace vor::host
