#pragma once
// The run between start-up and the entry point's last steps: every way it
// can end, the unexpected ones included, comes out as one Ending.

#include <functional>
#include <string>

namespace vor {

struct Ending {
  int status = 0;
  bool ownEnd = true;    // the program's own end, which deletes the null file itself
  bool showLast = true;  // the last screen (the closing line ends) reaches the terminal
  int signal = 0;        // the program dies by it once everything is cleared
  std::string report;    // one line for standard error, below the frame
};

// Runs `run` (start-up and the command loop) and says how it ended;
// nothing escapes.
Ending RunToEnd(const std::function<void()>& run);

}  // namespace vor
