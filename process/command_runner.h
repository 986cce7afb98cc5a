#pragma once
// Starts the command interpreter. The real runner starts what COMSPEC
// names (or the project's own interpreter); tests use a recording one.

#include <string>

namespace vor {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the interpreter with `tail` ("/C " and a command, or "" for the
  // interactive interpreter) and returns when it ends. Must run inside a
  // Trap::Step: an interpreter that cannot be started raises
  // IllegalFunctionCall, too little memory OutOfMemory. The exit status
  // is never read.
  virtual void Start(const std::string& tail) = 0;
};

}  // namespace vor
