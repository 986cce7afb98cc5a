#pragma once
// libclamav in this process, with the signatures of a file or a directory.

#include <memory>
#include <string>

#include "tools/scan/scanner.h"

struct cl_engine;

namespace vor::tools {

class LocalEngine : public Scanner {
 public:
  // Nothing, with `error` set, when no signature could be loaded: a
  // signature file of an unknown kind loads none and would pass everything.
  static std::unique_ptr<LocalEngine> Load(const std::string& database, std::string& error);
  ~LocalEngine() override;
  Verdict Scan(int fd, const std::string& path) override;
  unsigned signatures() const { return signatures_; }

 private:
  LocalEngine() = default;
  cl_engine* engine_ = nullptr;
  unsigned signatures_ = 0;
};

// VOR_SCAN_DB, or the system's ClamAV database directory.
std::string SignatureLocation();

}  // namespace vor::tools
