#pragma once
// libclamav in this process, with the signatures of a file or a directory,
// and the same limits as the daemon a run starts.

#include <cstdint>
#include <memory>
#include <string>

#include "tools/scan/scanner.h"

struct cl_engine;

namespace vor::host {
struct ClamAvLibrary;
}

namespace vor::tools {

class LocalEngine : public Scanner {
 public:
  // Nothing, with `error` set, when no signature could be loaded: a
  // signature file of an unknown kind loads none and would pass everything.
  static std::unique_ptr<LocalEngine> Load(const std::string& database, std::string& error);
  ~LocalEngine() override;
  Verdict Scan(int fd, const std::string& path) override;
  std::uint64_t max_file_size() const override;
  unsigned signatures() const { return signatures_; }

 private:
  LocalEngine() = default;
  const vor::host::ClamAvLibrary* clamav_ = nullptr;
  cl_engine* engine_ = nullptr;
  unsigned signatures_ = 0;
};

// Whether libclamav has a setting for every limit of the shared table.
bool EngineKnowsEveryLimit();

}  // namespace vor::tools
