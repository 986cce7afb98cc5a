#pragma once
// The real command runner: starts the command interpreter as a child
// process. A "/C" command's output is shown in the screen model at the
// cursor, through a pseudo-terminal of 80 by 25; the interactive
// interpreter gets the real terminal.

#include <filesystem>
#include <string>

#include "process/command_runner.h"
#include "screen/screen.h"

namespace vor {

class InterpreterRunner : public CommandRunner {
 public:
  explicit InterpreterRunner(Screen& screen) : screen_(screen) {}
  void Start(const std::string& tail) override;

 private:
  // Each returns the child's exit status (unused for now); a child that
  // cannot be started raises IllegalFunctionCall, or OutOfMemory for too
  // little memory.
  int RunTeletype(const std::filesystem::path& program, const std::string& tail);
  int RunInteractive(const std::filesystem::path& program);

  Screen& screen_;
};

}  // namespace vor
