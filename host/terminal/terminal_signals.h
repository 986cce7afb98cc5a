#pragma once
// The terminal's signal handling. What a handler needs is kept here in
// storage prepared beforehand, so that the handlers only write, restore
// the saved terminal modes and re-raise, which are safe there.
//   SIGTSTP: terminal back, stop; on continuing VOR redraws.
//   SIGWINCH, SIGCONT: noted and a byte written to the wake-up pipe.
// SIGTERM, SIGHUP, SIGINT and SIGQUIT unwind the run (host/exit); should
// the unwind not come, their handler hands the terminal back through the
// bytes kept here, the cursor below the frame.

#include <termios.h>

#include <string>
#include <string_view>

namespace vor::host::terminal_signals {

// Installs the handlers (before ncurses starts, so it keeps its own off)
// with the terminal modes to restore; throws when the wake-up pipe cannot
// be made.
void Install(const termios& asFound);
// Puts back what was there before Install.
void Uninstall();

// The bytes that undo VOR's display settings (attributes, cursor, keypad).
void SetRestoreBytes(std::string_view bytes);
// Whether VOR has the terminal now (not while a child has it, nor after
// it was handed back); handlers touch it only then.
void SetOwned(bool owned);
// The bytes that put the cursor at column 1 below the frame.
void SetBelowBytes(std::string_view bytes);

// The read end of the wake-up pipe (the exit module's), for poll.
int WakeFd();

struct Noted {
  bool resized = false;
  bool continued = false;
};
// What happened since the last call; empties the pipe.
Noted Take();

}  // namespace vor::host::terminal_signals
