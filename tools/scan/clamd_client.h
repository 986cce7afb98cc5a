#pragma once
// A running ClamAV daemon. Over a local socket each file is handed over as
// an open descriptor (FILDES), so the daemon needs no access to the path;
// a daemon on another machine (tcp:HOST:PORT) gets the file's bytes
// streamed (INSTREAM). The daemon keeps its signatures loaded; this
// answers in milliseconds where loading a full set takes seconds.

#include <cstdint>
#include <string>

#include "tools/scan/scanner.h"

namespace vor::tools {

class ClamdClient : public Scanner {
 public:
  ClamdClient(std::string address, std::uint64_t max_file_size)
      : address_(std::move(address)), max_file_size_(max_file_size) {}
  Verdict Scan(int fd, const std::string& path) override;
  std::uint64_t max_file_size() const override { return max_file_size_; }

 private:
  bool SendDescriptor(int s, int fd);
  bool Stream(int s, int fd);
  std::string address_;
  std::uint64_t max_file_size_;
};

}  // namespace vor::tools
