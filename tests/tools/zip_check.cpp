// Reads a ZIP archive with libzip, the library the tools' archives must
// satisfy: its consistency checks on, every entry read to the end, so
// that its CRC is checked. Exit 0 when all of it reads.
#include <zip.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zip_check ARCHIVE\n");
    return 2;
  }
  int code = 0;
  zip_t* z = zip_open(argv[1], ZIP_CHECKCONS | ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::printf("%s: %s\n", argv[1], zip_error_strerror(&e));
    zip_error_fini(&e);
    return 1;
  }
  std::vector<char> buf(1 << 16);
  int bad = 0;
  zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_int64_t n = 0;
    while (f && (n = zip_fread(f, buf.data(), buf.size())) > 0) {
    }
    if (!f || n < 0) {
      std::printf("%s: entry %lld: %s\n", argv[1], static_cast<long long>(i), zip_strerror(z));
      ++bad;
    }
    if (f) zip_fclose(f);
  }
  zip_discard(z);
  return bad ? 1 : 0;
}
