#pragma once
// What scans one file: libclamav in this process, or a ClamAV daemon.

#include <cstdint>
#include <string>

namespace vor::tools {

struct Verdict {
  // Lost: the engine itself is gone (a daemon that died); nothing more
  // can be scanned.
  enum Kind { Clean, Infected, Error, Lost } kind = Clean;
  std::string text;  // the signature, or what went wrong
};

class Scanner {
 public:
  virtual ~Scanner() = default;
  // `fd` is the file, open for reading; `path` its host path.
  virtual Verdict Scan(int fd, const std::string& path) = 0;
  // A larger file is not given to this engine: it would pass unscanned.
  virtual std::uint64_t max_file_size() const = 0;
};

}  // namespace vor::tools
