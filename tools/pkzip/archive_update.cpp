#include "tools/pkzip/archive_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "tools/pkzip/central_names.h"
#include "tools/pkzip/end_record.h"
#include "tools/pkzip/file_io.h"

namespace vor::tools {

namespace fs = std::filesystem;

namespace {

// Copies the first `len` bytes of `from` to `to`, in the kernel where it can.
bool CopyRange(int from, int to, zip_uint64_t len) {
  loff_t in = 0, out = 0;
  while (len > 0) {
    ssize_t n = copy_file_range(from, &in, to, &out, len, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    len -= static_cast<zip_uint64_t>(n);
  }
  std::vector<char> buf(len > 0 ? 1 << 20 : 0);
  while (len > 0) {
    int64_t n = PreadAll(from, buf.data(), std::min<zip_uint64_t>(len, buf.size()), static_cast<uint64_t>(in));
    if (n <= 0 || !PwriteAll(to, buf.data(), static_cast<uint64_t>(n), static_cast<uint64_t>(out))) return false;
    in += n;
    out += n;
    len -= static_cast<zip_uint64_t>(n);
  }
  return true;
}

}  // namespace

// The two files behind libzip's source: the archive as it is, read, and
// its replacement, written.
struct ArchiveUpdate::Io {
  int in = -1;  // -1 for an archive still to be made
  struct stat in_stat {};
  std::optional<ReplacementFile> out;
  zip_error_t error;
  zip_uint64_t read_at = 0;
  zip_uint64_t write_at = 0;
  zip_uint64_t written = 0;  // size of what has been written
  bool began = false, committed = false, removed = false;

  ~Io() {
    if (in >= 0) close(in);
    zip_error_fini(&error);
  }
  zip_uint64_t in_size() const { return in >= 0 ? static_cast<zip_uint64_t>(in_stat.st_size) : 0; }

  // libzip reads and writes a central directory record by record, some
  // tens of bytes at a time; both sides go through a buffer of their own.
  static constexpr size_t kBlock = 1 << 20;
  // Allocated, not filled: only what a read brings in is touched.
  std::unique_ptr<char[]> cache;
  zip_uint64_t cache_at = 0, cache_len = 0;
  std::vector<char> pending;
  zip_uint64_t pending_at = 0;

  zip_int64_t Read(char* to, zip_uint64_t len) {
    if (len >= kBlock) return PreadAll(in, to, len, read_at);
    if (read_at < cache_at || read_at + len > cache_at + cache_len) {
      if (!cache) cache.reset(new char[kBlock]);
      zip_int64_t n = PreadAll(in, cache.get(), kBlock, read_at);
      if (n < 0) return -1;
      cache_at = read_at;
      cache_len = static_cast<zip_uint64_t>(n);
    }
    zip_uint64_t n = std::min<zip_uint64_t>(len, cache_at + cache_len - read_at);
    memcpy(to, cache.get() + (read_at - cache_at), n);
    return static_cast<zip_int64_t>(n);
  }

  bool Write(const char* p, zip_uint64_t len) {
    if (!pending.empty() && write_at != pending_at + pending.size() && !Flush()) return false;
    if (pending.empty()) pending_at = write_at;
    if (pending.size() + len > kBlock) {
      if (!Flush()) return false;
      pending_at = write_at;
      if (len >= kBlock) return PwriteAll(out->fd(), p, len, write_at);
    }
    pending.insert(pending.end(), p, p + len);
    return true;
  }

  bool Flush() {
    bool ok = PwriteAll(out->fd(), pending.data(), pending.size(), pending_at);
    pending.clear();
    return ok;
  }

  zip_int64_t Fail(int zip_code, int sys) {
    zip_error_set(&error, zip_code, sys);
    return -1;
  }

  zip_int64_t Call(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY) |
               ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_BEGIN_WRITE_CLONING);
      case ZIP_SOURCE_ACCEPT_EMPTY:
        return 1;
      case ZIP_SOURCE_OPEN:
        read_at = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        if (in < 0) return 0;
        zip_int64_t n = Read(static_cast<char*>(data), len);
        if (n < 0) return Fail(ZIP_ER_READ, errno);
        read_at += static_cast<zip_uint64_t>(n);
        return n;
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = in_size();
        st->mtime = in >= 0 ? in_stat.st_mtime : time(nullptr);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error, data, len);
      case ZIP_SOURCE_SEEK: {
        zip_int64_t at = zip_source_seek_compute_offset(read_at, in_size(), data, len, &error);
        if (at < 0) return -1;
        read_at = static_cast<zip_uint64_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(read_at);
      case ZIP_SOURCE_BEGIN_WRITE:
        pending.clear();
        if (ftruncate(out->fd(), 0) != 0) return Fail(ZIP_ER_WRITE, errno);
        began = true;
        write_at = written = 0;
        return 0;
      case ZIP_SOURCE_BEGIN_WRITE_CLONING:
        // The entries before the first change are kept as they are.
        pending.clear();
        if (len > in_size() || ftruncate(out->fd(), 0) != 0 || !CopyRange(in, out->fd(), len))
          return Fail(ZIP_ER_WRITE, errno);
        began = true;
        write_at = written = len;
        return 0;
      case ZIP_SOURCE_WRITE:
        if (!Write(static_cast<const char*>(data), len)) return Fail(ZIP_ER_WRITE, errno);
        write_at += len;
        written = std::max(written, write_at);
        return static_cast<zip_int64_t>(len);
      case ZIP_SOURCE_SEEK_WRITE: {
        zip_int64_t at = zip_source_seek_compute_offset(write_at, written, data, len, &error);
        if (at < 0) return -1;
        write_at = static_cast<zip_uint64_t>(at);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(write_at);
      case ZIP_SOURCE_COMMIT_WRITE:
        if (!Flush()) return Fail(ZIP_ER_WRITE, errno);
        committed = true;
        return 0;
      case ZIP_SOURCE_ROLLBACK_WRITE:
        pending.clear();
        committed = false;
        return 0;
      case ZIP_SOURCE_REMOVE:
        // libzip drops an archive left without entries; the archive stays,
        // as an empty one.
        removed = true;
        return 0;
      default:
        return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }
};

namespace {

zip_int64_t Callback(void* io, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  return static_cast<ArchiveUpdate::Io*>(io)->Call(data, len, cmd);
}

bool CopyAll(int from, int to) {
  struct stat st;
  return fstat(from, &st) == 0 && ftruncate(to, 0) == 0 && CopyRange(from, to, static_cast<zip_uint64_t>(st.st_size));
}

}  // namespace

bool SameEntryName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::unique_ptr<ArchiveUpdate> ArchiveUpdate::Open(const fs::path& archive, bool create, std::string& error) {
  std::unique_ptr<ArchiveUpdate> u(new ArchiveUpdate);
  u->io_ = std::make_unique<Io>();
  Io& io = *u->io_;
  zip_error_init(&io.error);
  io.in = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (io.in < 0 && !(errno == ENOENT && create)) {
    error = "cannot open " + archive.string() + ": " + strerror(errno);
    return nullptr;
  }
  if (io.in >= 0) {
    fstat(io.in, &io.in_stat);
    if (!S_ISREG(io.in_stat.st_mode)) {
      error = archive.string() + " is not a file";
      return nullptr;
    }
    if (!(io.in_stat.st_mode & S_IWUSR)) {
      error = archive.string() + " is read-only";
      return nullptr;
    }
  }
  auto out = ReplacementFile::Create(archive, error);
  if (!out) return nullptr;
  io.out.emplace(std::move(*out));

  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_function_create(Callback, &io, &ze);
  if (src) {
    u->zip_ = zip_open_from_source(src, create ? ZIP_CREATE : 0, &ze);
    if (!u->zip_) zip_source_free(src);
  }
  if (!u->zip_) {
    error = archive.string() + " is not a ZIP archive (" + zip_error_strerror(&ze) + ")";
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_error_fini(&ze);
  std::optional<std::string> nul;
  if (io.in >= 0 && !FindNameWithNul(io.in, nul, error)) {
    error = archive.string() + ": " + error;
    return nullptr;
  }
  if (nul) {
    error = archive.string() + " holds an entry name with a NUL byte (" + *nul + ")";
    return nullptr;
  }
  return u;
}

ArchiveUpdate::~ArchiveUpdate() {
  if (zip_) zip_discard(zip_);
}

bool ArchiveUpdate::AddFile(const fs::path& file, const std::string& entry_name, std::string& error) {
  FILE* f = fopen(file.c_str(), "rb");
  struct stat st;
  if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot read " + file.string() + (f ? "" : std::string(": ") + strerror(errno));
    if (f) fclose(f);
    return false;
  }
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_filep_create(f, 0, -1, &ze);
  if (!src) {
    fclose(f);
    error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  zip_int64_t keep = -1;
  zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name || !SameEntryName(name, entry_name)) continue;
    if (keep < 0) keep = i;
    else zip_delete(zip_, static_cast<zip_uint64_t>(i));
  }
  bool ok = keep >= 0 ? zip_file_replace(zip_, static_cast<zip_uint64_t>(keep), src, 0) == 0
                      : zip_file_add(zip_, entry_name.c_str(), src, 0) >= 0;
  if (!ok) {
    zip_source_free(src);  // libzip takes the source only on success
    error = zip_strerror(zip_);
    return false;
  }
  if (keep >= 0 && entry_name != zip_get_name(zip_, static_cast<zip_uint64_t>(keep), ZIP_FL_ENC_RAW) &&
      zip_file_rename(zip_, static_cast<zip_uint64_t>(keep), entry_name.c_str(), 0) != 0) {
    error = zip_strerror(zip_);
    return false;
  }
  changed_ = true;
  return true;
}

bool ArchiveUpdate::Finish(std::string& error) {
  Io& io = *io_;
  // A comment alone changes only the end record; the rest is copied whole.
  if (!changed_) {
    zip_discard(zip_);
  } else if (zip_close(zip_) != 0) {
    error = std::string("cannot write the archive: ") + zip_strerror(zip_);
    return false;
  }
  zip_ = nullptr;
  int out = io.out->fd();
  if (io.removed) {
    std::string empty = EmptyEndRecord();
    if (ftruncate(out, 0) != 0 || pwrite(out, empty.data(), empty.size(), 0) != static_cast<ssize_t>(empty.size())) {
      error = std::string("cannot write the archive: ") + strerror(errno);
      return false;
    }
  } else if (!(io.began && io.committed)) {
    // Nothing changed for libzip: the archive as it is, for the comment.
    if (!comment_) return true;
    if (io.in < 0 || !CopyAll(io.in, out)) {
      error = std::string("cannot copy the archive: ") + strerror(errno);
      return false;
    }
  }
  if (comment_ && !WriteRawComment(out, *comment_, error)) return false;
  if (io.in >= 0 && geteuid() == 0) (void)!fchown(out, io.in_stat.st_uid, io.in_stat.st_gid);
  mode_t mode = io.in >= 0 ? (io.in_stat.st_mode & 07777) : (0666 & ~[] { mode_t m = umask(0); umask(m); return m; }());
  return io.out->Commit(mode, error);
}

}  // namespace vor::tools
