#pragma once
// A whole buffer to a file descriptor, again after a signal or a short
// write. Nothing but write(2), so that signal handlers may call it too.

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

namespace vor::host {

// 0 when every byte went; otherwise the errno of the write that failed,
// ENOSPC for one that wrote nothing.
inline int WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace vor::host
