#pragma once
// Whole reads and writes at an offset, across short counts and EINTR.

#include <sys/types.h>

#include <cstdint>

namespace vor::tools {

// Reads up to `len` bytes at `at` into `to`; fewer only at the end of the
// file. -1, with errno, on an error.
int64_t PreadAll(int fd, char* to, uint64_t len, uint64_t at);

// Writes all `len` bytes at `at`; false, with errno, on an error.
bool PwriteAll(int fd, const char* from, uint64_t len, uint64_t at);

}  // namespace vor::tools
