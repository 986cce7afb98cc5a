#include "tools/pkzip/central_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tools/common/file_io.h"
#include "tools/common/zip_fields.h"
#include "tools/pkzip/end_record.h"

namespace vor::tools {

namespace {

constexpr size_t kLocator = 20, kEnd64 = 56, kCentral = 46;

bool ReadAt(int fd, std::string& buf, uint64_t size, uint64_t at) {
  buf.resize(size);
  return PreadAll(fd, buf.data(), size, at) == static_cast<int64_t>(size);
}

struct Where {
  uint64_t offset = 0, size = 0, count = 0;
  uint64_t end = 0;         // where the directory should end: at its end record(s)
  uint64_t end_record = 0;  // where the end record lies
  bool one_disk = true;     // not a part of a spanned or split archive
  std::string comment;
};

// What the end record at `i` of `tail`, the file's last bytes from
// `tail_at`, says, with the zip64 end record's figures when there is one.
Where ReadEndRecord(int fd, const std::string& tail, size_t i, uint64_t tail_at) {
  const char* e = tail.data() + i;
  Where w;
  w.end = w.end_record = tail_at + i;
  w.count = Le(e + 10, 2);
  w.one_disk = Le(e + 4, 4) == 0 && Le(e + 8, 2) == w.count;
  w.size = Le(e + 12, 4);
  w.offset = Le(e + 16, 4);
  w.comment.assign(e + kEndRecordSize, std::min<size_t>(Le(e + 20, 2), tail.size() - i - kEndRecordSize));
  std::string z;
  if (w.end >= kLocator && (w.offset == 0xFFFFFFFF || w.size == 0xFFFFFFFF || w.count == 0xFFFF) &&
      ReadAt(fd, z, kLocator, w.end - kLocator) && memcmp(z.data(), "PK\6\7", 4) == 0) {
    uint64_t end64 = Le(z.data() + 8, 8);
    if (end64 < w.end && ReadAt(fd, z, kEnd64, end64) && memcmp(z.data(), "PK\6\6", 4) == 0) {
      w.count = Le(z.data() + 32, 8);
      w.one_disk = Le(z.data() + 16, 8) == 0 && Le(z.data() + 24, 8) == w.count;
      w.size = Le(z.data() + 40, 8);
      w.offset = Le(z.data() + 48, 8);
      w.end = end64;
    }
  }
  return w;
}

// The archive's end record. A comment may hold an end record's signature,
// or a whole false end record, so the one taken is the last whose comment
// reaches the end of the file and whose directory ends where it begins;
// failing that (junk after the archive, a stub the offsets leave out), the
// last whose directory lies before it.
bool FindCentralDirectory(int fd, Where& found) {
  struct stat st;
  std::string tail;
  uint64_t file = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  uint64_t tail_size = std::min<uint64_t>(file, kMaxComment + kEndRecordSize);
  if (!ReadAt(fd, tail, tail_size, file - tail_size)) return false;
  bool loose = false;
  for (size_t i = tail_size >= kEndRecordSize ? tail_size - kEndRecordSize + 1 : 0; i-- > 0;) {
    if (memcmp(tail.data() + i, "PK\5\6", 4) != 0) continue;
    Where w = ReadEndRecord(fd, tail, i, file - tail_size);
    if (w.offset > w.end || w.size > w.end - w.offset) continue;
    if (i + kEndRecordSize + Le(tail.data() + i + 20, 2) == tail_size && w.offset + w.size == w.end) {
      found = std::move(w);
      return true;
    }
    if (!loose) found = std::move(w);
    loose = true;
  }
  return loose;
}

// The entry's local header offset, from its zip64 extra field when the
// record's own field says so.
bool ReadOffset(const char* r, size_t extra_at, size_t extra_size, CentralRecord& rec) {
  rec.local_offset = Le(r + 42, 4);
  if (rec.local_offset != 0xFFFFFFFF) return true;
  size_t skip = (Le(r + 24, 4) == 0xFFFFFFFF ? 8 : 0) + (Le(r + 20, 4) == 0xFFFFFFFF ? 8 : 0);
  const std::optional<size_t> field = Zip64OffsetAt(r + extra_at, extra_size, skip);
  if (!field) return false;
  rec.zip64_offset_at = extra_at + *field;
  rec.local_offset = Le(r + rec.zip64_offset_at, 8);
  return true;
}

}  // namespace

bool ReadCentralDirectory(int fd, CentralDirectory& cd, std::string& error) {
  Where w;
  if (!FindCentralDirectory(fd, w)) {
    error = "no end of central directory record";
    return false;
  }
  if (!w.one_disk) {
    error = "a part of an archive on several disks";
    return false;
  }
  cd.offset = w.offset;
  cd.end_record = w.end_record;
  cd.comment = std::move(w.comment);
  cd.records.clear();
  if (!ReadAt(fd, cd.bytes, w.size, w.offset)) {
    error = "its central directory cannot be read";
    return false;
  }
  if (w.count > 0 && cd.bytes.compare(0, 4, "PK\1\2", 4) != 0) {
    std::string moved;
    // A self-extractor's stub put in front without the offsets moved on.
    bool prefixed = w.end - w.size > w.offset && ReadAt(fd, moved, 4, w.end - w.size) && moved == "PK\1\2";
    error = prefixed ? "its offsets leave out the data in front of it; zip -A corrects them"
                     : "its central directory is not where its end record says";
    return false;
  }
  size_t at = 0;
  while (at + kCentral <= cd.bytes.size() && memcmp(cd.bytes.data() + at, "PK\1\2", 4) == 0) {
    const char* r = cd.bytes.data() + at;
    size_t name = Le(r + 28, 2), extra = Le(r + 30, 2), size = kCentral + name + extra + Le(r + 32, 2);
    CentralRecord rec;
    if (at + size > cd.bytes.size() || !ReadOffset(r, kCentral + name, extra, rec) || rec.local_offset >= cd.offset)
      break;
    rec.at = at;
    rec.size = size;
    rec.name_size = name;
    cd.records.push_back(rec);
    at += size;
  }
  if (at != cd.bytes.size() || cd.records.size() != w.count) {
    error = "its central directory is damaged at record " + std::to_string(cd.records.size() + 1);
    return false;
  }
  return true;
}

}  // namespace vor::tools
