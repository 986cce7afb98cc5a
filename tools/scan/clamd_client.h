#pragma once
// A running ClamAV daemon, asked over its local socket: each file is
// handed over as an open descriptor (FILDES), so the daemon needs no
// access to the path and no data is copied. The daemon keeps its
// signatures loaded; this answers in milliseconds where loading a full
// set takes seconds.

#include <string>

#include "tools/scan/scanner.h"

namespace vor::tools {

class ClamdClient : public Scanner {
 public:
  explicit ClamdClient(std::string socket_path) : socket_(std::move(socket_path)) {}
  // Whether the daemon answers PING.
  bool Ping(std::string& error);
  Verdict Scan(int fd, const std::string& path) override;

 private:
  int Connect(std::string& error);
  std::string socket_;
};

}  // namespace vor::tools
