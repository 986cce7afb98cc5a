#pragma once
// What scans one file: libclamav in this process, or a running ClamAV
// daemon asked over its local socket.

#include <string>

namespace vor::tools {

struct Verdict {
  enum Kind { Clean, Infected, Error } kind = Clean;
  std::string text;  // the signature, or what went wrong
};

class Scanner {
 public:
  virtual ~Scanner() = default;
  // `fd` is the file, open for reading; `path` its host path.
  virtual Verdict Scan(int fd, const std::string& path) = 0;
};

}  // namespace vor::tools
