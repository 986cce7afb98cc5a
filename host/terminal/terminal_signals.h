#pragma once
// The terminal's signal handling. What a handler needs is kept here in
// storage prepared beforehand, so that the handlers only write, restore
// the saved terminal modes, unlink and re-raise, which are safe there.
//   SIGTERM, SIGHUP, SIGINT, SIGQUIT: terminal back, the clean-up file
//     deleted, then death by the same signal (the conventional status).
//   SIGTSTP: terminal back, stop; on continuing VOR redraws.
//   SIGWINCH, SIGCONT: noted and a byte written to the wake-up pipe.

#include <termios.h>

#include <string>
#include <string_view>

namespace vor::host::terminal_signals {

// Installs the handlers (before ncurses starts, so it keeps its own off)
// with the terminal modes to restore; throws when the pipe cannot be made.
void Install(const termios& asFound);
// Puts back what was there before Install.
void Uninstall();

// The bytes that undo VOR's display settings (attributes, cursor, keypad).
void SetRestoreBytes(std::string_view bytes);
// Whether VOR has the terminal now (not while a child has it, nor after
// it was handed back); handlers touch it only then.
void SetOwned(bool owned);
// The file deleted on a fatal signal; "" for none.
void SetCleanupFile(const std::string& path);

// The read end of the wake-up pipe, for poll.
int WakeFd();

struct Noted {
  bool resized = false;
  bool continued = false;
};
// What happened since the last call; empties the pipe.
Noted Take();

}  // namespace vor::host::terminal_signals
