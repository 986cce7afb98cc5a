// Any bytes as an archive file: PKUNZIP's own reading of the central
// records and local headers stays inside the file and ends, and every
// record it gives lies where the file has room for it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/pkunzip/central_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const int fd = memfd_create("archive", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    std::abort();
  auto records = vor::tools::ReadCentralRecords(fd, size);
  vor::tools::ReadAt read = [&](std::uint64_t at, char* out, std::uint64_t n) {
    if (at > size || n > size - at) return false;
    std::memcpy(out, data + at, n);
    return true;
  };
  for (const auto& r : records) {
    if (r.at + 46 + r.name.size() > size) std::abort();
    if (auto local = vor::tools::LocalName(read, r.local_offset)) {
      if (r.local_offset + 30 + local->size() > size) std::abort();
    }
    vor::tools::IsUtf8Text(r.name);
  }
  return 0;
}
