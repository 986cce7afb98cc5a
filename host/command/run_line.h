#pragma once
// Runs a "/C" command: the program itself, with its words as arguments
// and its redirections, in place of the interpreter, so that its exit
// status is the interpreter's. Never through the host shell.

#include <filesystem>
#include <string_view>

namespace vor::command {

// Returns only when the command cannot run, with the interpreter's exit
// status 127, after printing why ("Bad command or file name", ...). A line
// of redirections alone opens them and returns 0.
int RunLine(std::string_view text, const std::filesystem::path& toolDir);

}  // namespace vor::command
