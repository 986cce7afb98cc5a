/*
 * Replaces an archive's comment in place. The tail of the file is read into memory and searched
 * backwards for the end record; then the file is cut at that record's length field, and the new
 * length and comment are written from there. Nothing is changed until the record has been found.
 */
#include "tools/pkzip/end_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/pkzip/file_io.h"

namespace vor::tools {

std::string EmptyEndRecord() { return std::string("PK\x05\x06", 4) + std::string(kEndRecordSize - 4, '\0'); }

bool WriteRawComment(int fd, const std::string& comment, std::string& error) {
  if (comment.size() > kMaxComment) {
    error = "the comment is longer than 65,535 bytes";
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = strerror(errno);
    return false;
  }
  size_t size = static_cast<size_t>(st.st_size);
  // 65,535 + 22 = 65,557 bytes is the farthest from the end that the record can start; a shorter
  // file is read whole.
  size_t tail = std::min(size, kMaxComment + kEndRecordSize);
  std::vector<unsigned char> buf(tail);
  if (PreadAll(fd, reinterpret_cast<char*>(buf.data()), tail, size - tail) != static_cast<int64_t>(tail)) {
    error = "cannot read the end of the archive";
    return false;
  }
  // The last end record whose comment length reaches exactly to the end.
  for (size_t i = tail >= kEndRecordSize ? tail - kEndRecordSize + 1 : 0; i-- > 0;) {
    if (buf[i] != 'P' || buf[i + 1] != 'K' || buf[i + 2] != 5 || buf[i + 3] != 6) continue;
    size_t len = buf[i + 20] | (buf[i + 21] << 8);
    // The signature bytes can also occur by chance or inside a comment. In a 1,000-byte tail, a
    // record at 973 with length 5 fits, as 973 + 22 + 5 = 1,000.
    if (i + kEndRecordSize + len != tail) continue;
    off_t at = static_cast<off_t>(size - tail + i + 20);
    // Low byte first: a length of 300 is written as 0x2C, 0x01.
    char field[2] = {static_cast<char>(comment.size() & 0xFF), static_cast<char>(comment.size() >> 8)};
    if (ftruncate(fd, at) != 0 || !PwriteAll(fd, field, 2, static_cast<uint64_t>(at)) ||
        !PwriteAll(fd, comment.data(), comment.size(), static_cast<uint64_t>(at) + 2)) {
      error = std::string("cannot write the comment: ") + strerror(errno);
      return false;
    }
    return true;
  }
  error = "the archive has no end record";
  return false;
}

}  // namespace vor::tools
