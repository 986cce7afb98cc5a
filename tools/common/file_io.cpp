#include "tools/common/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace vor::tools {

int64_t PreadAll(int fd, char* to, uint64_t len, uint64_t at) {
  uint64_t done = 0;
  while (done < len) {
    ssize_t n = pread(fd, to + done, len - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool PwriteAll(int fd, const char* from, uint64_t len, uint64_t at) {
  while (len > 0) {
    ssize_t n = pwrite(fd, from, len, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    from += n;
    len -= static_cast<uint64_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace vor::tools
