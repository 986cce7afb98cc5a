#pragma once
// A drive letter on a host directory for a scope: the drive table is
// reloaded with it, and again without it at the end.

#include <filesystem>
#include <optional>

#include "tests/support/scoped_env.h"

namespace vor::testing {

class ScopedDrive {
 public:
  ScopedDrive(char letter, const std::filesystem::path& root);
  ~ScopedDrive();
  ScopedDrive(const ScopedDrive&) = delete;
  ScopedDrive& operator=(const ScopedDrive&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace vor::testing
