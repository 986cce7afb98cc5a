#pragma once
// How a child process ended, or why it never started.

#include <optional>

namespace vor::host {

enum class SpawnFailure { TooLittleMemory, CannotStart };

// Its exit status (128 + the signal for one killed by a signal), or why
// it never started.
struct ChildEnd {
  std::optional<SpawnFailure> failure;
  int status = 0;
};

}  // namespace vor::host
