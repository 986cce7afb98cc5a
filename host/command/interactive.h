#pragma once
// The interactive interpreter: a prompt with its current DOS directory,
// EXIT to leave, CD of its own, and every other line to the host shell.

namespace vor::command {

// Reads lines from standard input until EXIT or its end; returns the
// interpreter's exit status.
int RunInteractive();

}  // namespace vor::command
