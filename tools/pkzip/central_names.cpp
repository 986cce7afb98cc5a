/*
 * Looks through an archive's central directory for the first entry name that holds a NUL byte. The
 * directory is located from the end of the file, read whole into memory, and walked record by
 * record without looking at the entries themselves.
 */
#include "tools/pkzip/central_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/pkzip/end_record.h"
#include "tools/pkzip/file_io.h"

namespace vor::tools {

namespace {

constexpr size_t kLocator = 20, kEnd64 = 56, kCentral = 46;

// Little-endian, so the last byte is taken first: 34 12 reads as 0x1234.
uint64_t Le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
  return v;
}

bool ReadAt(int fd, std::vector<unsigned char>& buf, uint64_t size, uint64_t at) {
  buf.resize(size);
  return PreadAll(fd, reinterpret_cast<char*>(buf.data()), size, at) == static_cast<int64_t>(size);
}

// Where the central directory lies, from the end record found last in the
// file whose directory ends before it (the zip64 one when it is there).
bool FindCentralDirectory(int fd, uint64_t& offset, uint64_t& size, std::string& error) {
  struct stat st;
  std::vector<unsigned char> tail;
  uint64_t file = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  uint64_t tail_size = std::min<uint64_t>(file, kMaxComment + kEndRecordSize);
  // After a failed read the scan is skipped and the error below is given.
  if (!ReadAt(fd, tail, tail_size, file - tail_size)) tail_size = 0;
  for (size_t i = tail_size >= kEndRecordSize ? tail_size - kEndRecordSize + 1 : 0; i-- > 0;) {
    const unsigned char* e = tail.data() + i;
    if (memcmp(e, "PK\5\6", 4) != 0) continue;
    uint64_t at = file - tail_size + i;
    offset = Le(e + 16, 4);
    size = Le(e + 12, 4);
    std::vector<unsigned char> z;
    // The locator sits directly before the end record and is looked for only when a field holds
    // its marker value.
    if (at >= kLocator && (offset == 0xFFFFFFFF || size == 0xFFFFFFFF || Le(e + 10, 2) == 0xFFFF) &&
        ReadAt(fd, z, kLocator, at - kLocator) && memcmp(z.data(), "PK\6\7", 4) == 0) {
      uint64_t end64 = Le(z.data() + 8, 8);
      if (end64 < at && ReadAt(fd, z, kEnd64, end64) && memcmp(z.data(), "PK\6\6", 4) == 0) {
        size = Le(z.data() + 40, 8);
        offset = Le(z.data() + 48, 8);
        // The directory must now end before the zip64 record, not the plain one.
        at = end64;
      }
    }
    // Comparing by subtraction keeps huge 64-bit values from wrapping round in a sum.
    if (offset <= at && size <= at - offset) return true;
  }
  error = "the archive's end record cannot be read";
  return false;
}

}  // namespace

bool FindNameWithNul(int fd, std::optional<std::string>& found, std::string& error) {
  uint64_t offset = 0, size = 0;
  if (!FindCentralDirectory(fd, offset, size, error)) return false;
  std::vector<unsigned char> cd;
  if (!ReadAt(fd, cd, size, offset)) {
    error = "the archive's central directory cannot be read";
    return false;
  }
  // True with `found` empty means that the walk met no such name; false means that the directory
  // could not be read.
  found.reset();
  for (size_t at = 0; at + kCentral <= cd.size() && memcmp(cd.data() + at, "PK\1\2", 4) == 0;) {
    const unsigned char* r = cd.data() + at;
    size_t name = Le(r + 28, 2), rest = Le(r + 30, 2) + Le(r + 32, 2);
    if (at + kCentral + name > cd.size()) break;
    const char* text = reinterpret_cast<const char*>(r + kCentral);
    if (memchr(text, '\0', name)) {
      // The length is passed so that the copy does not end at the NUL.
      found = std::string(text, name);
      return true;
    }
    at += kCentral + name + rest;
  }
  return true;
}

}  // namespace vor::tools
