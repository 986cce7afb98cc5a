#pragma once
// Where the recording command interpreter is: point COMSPEC at it and
// VOR_RECORD at a file, and every command tail lands there as a line.
// VOR_STATUSES ("0 2 1") gives the exit status of each command in turn.

#include <filesystem>

namespace vor::testing {

inline std::filesystem::path RecordingInterpreter() {
  return std::filesystem::path(__FILE__).parent_path() / "recording_interpreter.sh";
}

}  // namespace vor::testing
