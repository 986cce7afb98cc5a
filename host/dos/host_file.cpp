#include "host/dos/host_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos/dos_drives.h"
#include "host/dos/dos_file_ops.h"
#include "host/dos/dos_resolve.h"

namespace vor::host {

namespace {
FileId IdOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
}  // namespace

std::optional<FileId> FileIdOf(const Drives& drives, std::string_view dosPath) {
  ResolvedPath r = Resolve(drives, dosPath);
  struct stat st;
  if (!r.exists || stat(r.host.c_str(), &st) != 0) return std::nullopt;
  return IdOf(st);
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

Err HostFile::Open(const Drives& drives, std::string_view dosPath, OpenHow how) {
  if (fd_ >= 0) return Err::FileAlreadyOpen;
  OpenedFile opened;
  if (Err e = OpenDosFile(drives, dosPath, how, opened)) return e;
  fd_ = opened.fd;
  struct stat st;
  if (fstat(fd_, &st) == 0) id_ = IdOf(st);
  return Err::None;
}

Err HostFile::Read(char* into, std::size_t size, std::size_t& got) {
  got = 0;
  ssize_t n;
  do n = ::read(fd_, into, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Err::DeviceIOError;
  got = static_cast<std::size_t>(n);
  return Err::None;
}

Err HostFile::Write(std::string_view bytes) { return WriteAll(fd_, bytes); }

Err HostFile::Close() {
  if (fd_ < 0) return Err::None;
  int fd = fd_;
  fd_ = -1;
  id_ = FileId{};
  if (::close(fd) != 0 && errno != EINTR) return errno == EIO ? Err::DeviceIOError : Err::DiskFull;
  return Err::None;
}

}  // namespace vor::host
