// COMMAND: the project's command interpreter. "COMMAND /C command" runs
// one command; COMMAND alone is interactive.

#include <filesystem>
#include <string>
#include <system_error>

#include "host/command/interactive.h"
#include "host/command/run_line.h"

int main(int argc, char** argv) {
  // The project's own tools live beside the interpreter.
  std::error_code ec;
  const std::filesystem::path toolDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (argc < 2) return vor::command::RunInteractive(toolDir);

  // The tail is one argument; more are joined back with blanks.
  std::string tail = argv[1];
  for (int i = 2; i < argc; ++i) tail += std::string(" ") + argv[i];
  const size_t start = tail.find_first_not_of(" \t");
  if (start == std::string::npos) return vor::command::RunInteractive(toolDir);
  if (tail.size() < start + 2 || tail[start] != '/' || (tail[start + 1] != 'C' && tail[start + 1] != 'c'))
    return vor::command::RunInteractive(toolDir);
  return vor::command::RunLine(std::string_view(tail).substr(start + 2), toolDir);
}
