#include "process/run_command.h"

#include "process/command_runner.h"

namespace vor {

namespace {
// What the command interpreter's tail can hold after "/C ".
constexpr size_t kLongestCommand = 124;
}  // namespace

bool RunCommand(Vor& vor, const std::string& command) {
  return vor.trap.Step([&] {
    if (command.size() > kLongestCommand) Trap::Raise(Err::IllegalFunctionCall);
    // Row 25 lies below the text window the command's output scrolls in.
    ScreenModel& model = vor.screen.Model();
    if (model.row == kRows) vor.screen.Teletype("\r\n");
    vor.runner.Start(command.empty() ? std::string() : "/C " + command);
  });
}

}  // namespace vor
