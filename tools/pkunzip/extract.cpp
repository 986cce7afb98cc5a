#include "tools/pkunzip/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/say.h"
#include "tools/pkunzip/entry_check.h"
#include "tools/pkunzip/short_names.h"

namespace vor::tools {

namespace fs = std::filesystem;

namespace {

// What the first pass decided for one entry.
struct Plan {
  std::string name;                  // as the archive gives it
  std::optional<std::string> refused;
  std::string path;                  // the 8.3 path under the target
  bool directory = false;
  bool read_only = false;
  la_int64_t size = 0;
  time_t mtime = 0;
};

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

// libarchive's last message, without the line end some of them carry.
std::string Message(archive* a, const char* otherwise) {
  std::string m = archive_error_string(a) ? archive_error_string(a) : otherwise;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

Reader OpenReader(const fs::path& path, std::string& error) {
  Reader r(archive_read_new());
  // The central directory, not the local headers, as DOS unzippers read
  // it: it holds the MS-DOS attributes and the declared sizes.
  archive_read_support_format_zip_seekable(r.get());
  if (archive_read_open_filename(r.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    error = Message(r.get(), "cannot open it");
    return nullptr;
  }
  return r;
}

std::string EntryName(archive_entry* e) {
  const char* n = archive_entry_pathname(e);
  if (!n) n = archive_entry_pathname_utf8(e);
  return n ? n : "?";
}

std::vector<Plan> PlanEntries(archive* reader, const ExtractOptions& options, std::string& error) {
  std::vector<Plan> plans;
  ShortNames names;
  archive_entry* e;
  int r;
  while ((r = archive_read_next_header(reader, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
    Plan p;
    p.name = EntryName(e);
    std::vector<std::string> parts;
    p.refused = WhyRefused(e, parts);
    p.directory = archive_entry_filetype(e) == AE_IFDIR;
    p.read_only = !(archive_entry_perm(e) & 0200);
    p.size = archive_entry_size(e);
    p.mtime = archive_entry_mtime(e);
    if (!p.refused) {
      if (!options.keep_directories) {
        if (p.directory) parts.clear();
        else parts.erase(parts.begin(), parts.end() - 1);
      }
      if (!parts.empty()) p.path = names.Map(parts, p.directory);
    }
    plans.push_back(std::move(p));
    archive_read_data_skip(reader);
  }
  if (r != ARCHIVE_EOF) error = Message(reader, "it is damaged");
  return plans;
}

bool Unlink(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

// Writes one file entry under a hidden temporary name and renames it into
// place only when it is whole, so a refused entry leaves nothing.
std::optional<std::string> WriteFile(archive* reader, archive* disk, const Plan& p, size_t index) {
  fs::path final_path(p.path);
  std::string temp = (final_path.parent_path() / (".vor-part-" + std::to_string(index))).string();
  Unlink(temp);
  archive_entry* out = archive_entry_new();
  archive_entry_set_pathname(out, temp.c_str());
  archive_entry_set_filetype(out, AE_IFREG);
  archive_entry_set_perm(out, p.read_only ? 0444 : 0644);
  archive_entry_set_mtime(out, p.mtime, 0);
  archive_entry_set_size(out, p.size);
  std::optional<std::string> why;
  if (archive_write_header(disk, out) != ARCHIVE_OK) why = Message(disk, "cannot write it");
  archive_entry_free(out);
  if (why) return why;

  for (;;) {
    const void* buf;
    size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(reader, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      // A bad CRC is only a warning to libarchive; here it refuses the entry.
      why = Message(reader, "its data cannot be read");
      break;
    }
    if (offset + static_cast<la_int64_t>(size) > p.size) {
      why = "it grows past its declared size";
      break;
    }
    if (archive_write_data_block(disk, buf, size, offset) != ARCHIVE_OK) {
      why = Message(disk, "cannot write it");
      break;
    }
  }
  if (archive_write_finish_entry(disk) != ARCHIVE_OK && !why) why = Message(disk, "cannot write it");
  if (!why && rename(temp.c_str(), p.path.c_str()) != 0) why = std::string("cannot write it: ") + strerror(errno);
  if (why) Unlink(temp);
  return why;
}

std::optional<std::string> WriteDirectory(archive* disk, const Plan& p) {
  archive_entry* out = archive_entry_new();
  archive_entry_set_pathname(out, p.path.c_str());
  archive_entry_set_filetype(out, AE_IFDIR);
  archive_entry_set_perm(out, 0755);
  archive_entry_set_mtime(out, p.mtime, 0);
  std::optional<std::string> why;
  if (archive_write_header(disk, out) != ARCHIVE_OK || archive_write_finish_entry(disk) != ARCHIVE_OK)
    why = Message(disk, "cannot write it");
  archive_entry_free(out);
  return why;
}

}  // namespace

int Extract(const fs::path& archive_path, const fs::path& target, const ExtractOptions& options) {
  std::string error;
  Reader reader = OpenReader(archive_path, error);
  if (!reader) {
    Say("PKUNZIP: cannot read " + archive_path.filename().string() + ": " + error);
    return 1;
  }
  std::vector<Plan> plans = PlanEntries(reader.get(), options, error);
  if (!error.empty()) {
    Say("PKUNZIP: " + archive_path.filename().string() + " is damaged: " + error + "; nothing extracted");
    return 1;
  }
  // libarchive takes any name prefixed by the target for absolute; the
  // names are relative to the target instead.
  if (chdir(target.c_str()) != 0) {
    Say("PKUNZIP: cannot enter " + target.string() + ": " + strerror(errno));
    return 1;
  }
  unsigned long long need = 0;
  struct statvfs vfs;
  if (statvfs(".", &vfs) == 0) {
    for (const Plan& p : plans)
      if (!p.refused && !p.directory && p.size > 0)
        need += (static_cast<unsigned long long>(p.size) + vfs.f_frsize - 1) / vfs.f_frsize * vfs.f_frsize;
    unsigned long long free_bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    if (need > free_bytes) {
      Say("PKUNZIP: " + archive_path.filename().string() + " needs " + std::to_string(need) + " bytes, only " +
          std::to_string(free_bytes) + " are free; nothing extracted");
      return 1;
    }
  }

  reader = OpenReader(archive_path, error);
  if (!reader) {
    Say("PKUNZIP: cannot read " + archive_path.filename().string() + ": " + error);
    return 1;
  }
  Writer disk(archive_write_disk_new());
  archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                 ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_TIME |
                                                 ARCHIVE_EXTRACT_PERM);
  int status = 0;
  archive_entry* e;
  for (size_t i = 0; i < plans.size(); ++i) {
    const Plan& p = plans[i];
    int r = archive_read_next_header(reader.get(), &e);
    if ((r != ARCHIVE_OK && r != ARCHIVE_WARN) || EntryName(e) != p.name) {
      Say("PKUNZIP: " + archive_path.filename().string() + " changed while it was read");
      return 1;
    }
    if (p.path.empty() && !p.refused) continue;  // a directory entry without -d
    std::optional<std::string> why = p.refused;
    if (!why) why = p.directory ? WriteDirectory(disk.get(), p) : WriteFile(reader.get(), disk.get(), p, i);
    if (why) {
      Say("PKUNZIP: refused " + p.name + ": " + *why);
      status = 1;
    } else if (!options.quiet) {
      Say(std::string(p.directory ? "  Creating: " : " Inflating: ") + p.path);
    }
  }
  if (archive_write_close(disk.get()) != ARCHIVE_OK) {
    Say("PKUNZIP: " + Message(disk.get(), "cannot finish the directories"));
    status = 1;
  }
  return status;
}

}  // namespace vor::tools
