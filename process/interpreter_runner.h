#pragma once
// The real command runner: starts the command interpreter as a child
// process. A "/C" command's output is shown in the screen model at the
// cursor, through a pseudo-terminal of 80 by 25; the interactive
// interpreter gets the real terminal.

#include <filesystem>
#include <optional>
#include <string>

#include "process/command_runner.h"
#include "screen/screen.h"

namespace vor {

class InterpreterRunner : public CommandRunner {
 public:
  explicit InterpreterRunner(Screen& screen) : screen_(screen) {}
  void Start(const std::string& tail) override;

 private:
  void RunTeletype(const std::filesystem::path& program, const std::string& tail);
  void RunInteractive(const std::filesystem::path& program);

  Screen& screen_;
};

// The interpreter to start: what COMSPEC names (a host path when it starts
// with '/', else a DOS path through the drives), or without COMSPEC the
// project's own. Nothing when COMSPEC names nothing that exists.
std::optional<std::filesystem::path> InterpreterPath();

// The project's own interpreter COMMAND for the program at `program`:
// beside it (the build tree), else in ../libexec/vor/ from it (installed).
std::optional<std::filesystem::path> OwnInterpreter(const std::filesystem::path& program);

}  // namespace vor
