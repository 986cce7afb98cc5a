#include "dos/files.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "control/trap.h"
#include "host/dos/dos_drives.h"
#include "host/dos/dos_file_ops.h"
#include "host/dos/dos_resolve.h"

namespace vor::dos {

struct FileTable::Open_ {
  int fd = -1;
  FileMode mode = FileMode::Input;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<char> buffer;
  std::size_t pos = 0;
  std::size_t len = 0;
};

namespace {

void Check(int code) {
  if (code) Trap::Raise(code);
}

host::OpenHow HowOf(FileMode mode) {
  switch (mode) {
    case FileMode::Input:
      return host::OpenHow::Read;
    case FileMode::Output:
      return host::OpenHow::Create;
    case FileMode::Append:
      break;
  }
  return host::OpenHow::Append;
}

}  // namespace

FileTable::FileTable() = default;
FileTable::~FileTable() {
  for (auto& [number, f] : open_) ::close(f->fd);
}

void FileTable::Open(int number, std::string_view dosName, FileMode mode) {
  if (number < 1 || number > 255) Trap::Raise(52);
  if (open_.count(number)) Trap::Raise(55);
  const host::Drives& drives = host::HostDrives();
  // A file open for writing under another number is still open: DOS's
  // sharing rules refuse it before anything is emptied.
  host::ResolvedPath existing = host::Resolve(drives, dosName);
  struct stat st;
  if (existing.exists && stat(existing.host.c_str(), &st) == 0) {
    for (auto& [n, f] : open_)
      if (f->dev == st.st_dev && f->ino == st.st_ino && (mode != FileMode::Input || f->mode != FileMode::Input))
        Trap::Raise(55);
  }
  host::OpenedFile opened;
  Check(host::OpenDosFile(drives, dosName, HowOf(mode), opened));
  auto f = std::make_unique<Open_>();
  f->fd = opened.fd;
  f->mode = mode;
  if (fstat(opened.fd, &st) == 0) {
    f->dev = st.st_dev;
    f->ino = st.st_ino;
  }
  open_[number] = std::move(f);
}

std::optional<std::uint8_t> FileTable::ReadByte(int number) {
  auto it = open_.find(number);
  if (it == open_.end()) Trap::Raise(52);
  Open_& f = *it->second;
  if (f.mode != FileMode::Input) Trap::Raise(54);
  if (f.pos == f.len) {
    f.buffer.resize(65536);
    ssize_t n;
    do n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) Trap::Raise(57);
    f.pos = 0;
    f.len = static_cast<std::size_t>(n);
    if (n == 0) return std::nullopt;
  }
  return static_cast<std::uint8_t>(f.buffer[f.pos++]);
}

void FileTable::Write(int number, std::string_view bytes) {
  auto it = open_.find(number);
  if (it == open_.end()) Trap::Raise(52);
  if (it->second->mode == FileMode::Input) Trap::Raise(54);
  Check(host::WriteAll(it->second->fd, bytes));
}

void FileTable::Close(int number) {
  auto it = open_.find(number);
  if (it == open_.end()) return;  // closing a closed number is no error
  int fd = it->second->fd;
  open_.erase(it);
  if (::close(fd) != 0 && errno != EINTR) Trap::Raise(errno == EIO ? 57 : 61);
}

bool FileTable::IsOpen(int number) const { return open_.count(number) != 0; }

void FileTable::CloseAll() {
  for (auto& [number, f] : open_) ::close(f->fd);
  open_.clear();
}

void FileTable::Delete(std::string_view dosName) { Check(host::DeleteDosFile(host::HostDrives(), dosName)); }

void FileTable::DeletePattern(std::string_view dosPattern) {
  Check(host::DeleteDosPattern(host::HostDrives(), dosPattern));
}

void FileTable::RemoveDir(std::string_view dosName) { Check(host::RemoveDosDir(host::HostDrives(), dosName)); }

void FileTable::Rename(std::string_view fromDosName, std::string_view toDosName) {
  Check(host::RenameDosFile(host::HostDrives(), fromDosName, toDosName));
}

std::optional<std::int64_t> FileTable::SizeOf(std::string_view dosName) const {
  return host::DosFileSize(host::HostDrives(), dosName);
}

}  // namespace vor::dos
