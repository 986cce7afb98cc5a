#pragma once
// The command runner of the unit tests: records every tail it is handed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/trap.h"
#include "process/command_runner.h"

namespace vor::testing {

class RecordingRunner : public CommandRunner {
 public:
  int Start(const std::string& tail) override {
    tails.push_back(tail);
    if (onStart) onStart(tail);
    if (raise) Trap::Raise(*raise);
    return exitWith ? exitWith(tail) : 0;
  }
  std::vector<std::string> tails;
  // The interpreter cannot be started: this error instead (5 or 7).
  std::optional<int> raise;
  // Lets a test look at the disk, or change it, while a command "runs".
  std::function<void(const std::string&)> onStart;
  // The exit status of each command (0 without it).
  std::function<int(const std::string&)> exitWith;
};

}  // namespace vor::testing
