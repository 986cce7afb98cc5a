// Test-only program for the end-to-end tests: paints a known screen on the
// real terminal through vor::Screen and echoes the keys it reads.
//   terminal_driver [--pid FILE] [--null FILE] [--child COMMAND]
// Keys: q ends (status 0), x ends as after a fatal error (status 3),
// h hides the cursor, v shows it, s hands the terminal to COMMAND and
// takes it back, t sounds a tone of 18 ticks, p pauses a second; both
// print how long they took; c empties the echo row. Every other key is
// echoed on row 23, a character key as its code, a key without one as
// 0:scan code.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "control/trap.h"
#include "host/exit/exit_cleanup.h"
#include "host/exit/exit_signals.h"
#include "host/exit/interrupted.h"
#include "host/terminal/terminal_console.h"
#include "screen/screen.h"

namespace {

using vor::CursorShow;
using vor::Screen;

void Paint(Screen& s, const vor::host::TerminalConsole& console) {
  s.SetColour(7, 0);
  s.ClearScreen();
  for (int row = 0; row < 4; ++row) {
    s.Locate(row + 1, 1);
    std::string codes;
    for (int c = 0; c < 64; ++c) codes += static_cast<char>(row * 64 + c);
    s.Print(codes);
  }
  for (int fg = 0; fg < 16; ++fg) {
    s.Locate(6 + fg, 1);
    for (int bg = 0; bg < 8; ++bg) {
      s.SetColour(fg, bg);
      s.Print(std::string(1, static_cast<char>('A' + bg)));
    }
  }
  s.Locate(22, 1);
  for (int fg = 0; fg < 16; ++fg) {
    s.SetColour(16 + fg, 0);
    s.Print(std::string(1, static_cast<char>('a' + fg)));
  }
  s.SetColour(15, 0);
  s.Locate(23, 1);
  s.Print("Keys:");
  s.Locate(24, 1);
  s.SetColour(7, 0);
  s.Print(std::string("Ready utf8=") + (console.Utf8() ? "1" : "0") +
          " depth=" + std::to_string(static_cast<int>(console.Depth())));
  s.Locate(25, 1);
  s.Print("Row25");
  // The last cell directly: printing there would scroll rows 1 to 24.
  s.Model().At(25, 80) = vor::Cell{'#', 7, 0};
  ++s.Model().version;
  s.Locate(24, 10, CursorShow::Visible);
}

std::string Echo(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') return "0:" + std::to_string(static_cast<unsigned char>(key[1]));
  return std::to_string(static_cast<unsigned char>(key[0]));
}

long MsSince(std::chrono::steady_clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

void Report(Screen& s, const std::string& text) {
  s.Locate(24, 40);
  s.SetColour(7, 0);
  s.Print(text + std::string(40 - text.size(), ' '));
  s.Locate(24, 10);
}

int Run(int argc, char** argv) {
  std::string pidFile, nullFile, child;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--pid") pidFile = argv[i + 1];
    if (opt == "--null") nullFile = argv[i + 1];
    if (opt == "--child") child = argv[i + 1];
  }
  vor::host::TerminalConsole console;
  if (!nullFile.empty()) {
    std::ofstream(nullFile).flush();
    vor::host::exit_cleanup::SetNullFile(nullFile);
  }
  vor::Trap trap;
  Screen s(console, trap);
  Paint(s, console);
  if (!pidFile.empty()) std::ofstream(pidFile) << getpid() << "\n";

  int echoCol = 7;
  for (;;) {
    const std::string key = s.ReadKey();
    if (key.empty()) {
      console.WaitForInput(vor::Console::kNoDeadline);
      continue;
    }
    if (key == "q") return 0;
    if (key == "x") throw std::runtime_error("stopped on purpose");
    if (key == "h") {
      s.HideCursor();
    } else if (key == "v") {
      s.Locate(24, 10, CursorShow::Visible);
    } else if (key == "s") {
      s.Show();
      console.Suspend();
      const int rc = std::system(child.c_str());
      console.Resume(s.Model());
      Report(s, "child=" + std::to_string(rc));
    } else if (key == "c") {  // a clean echo row
      echoCol = 7;
      s.SetColour(15, 0);
      s.Locate(23, echoCol);
      s.Print(std::string(74, ' '));
      s.Locate(24, 10);
    } else if (key == "t") {
      const auto t = std::chrono::steady_clock::now();
      s.Tone(440, 18);
      Report(s, "tone_ms=" + std::to_string(MsSince(t)));
    } else if (key == "p") {
      const auto t = std::chrono::steady_clock::now();
      s.Pause(1);
      Report(s, "pause_ms=" + std::to_string(MsSince(t)));
    } else {
      const std::string text = Echo(key) + " ";
      s.SetColour(15, 0);
      if (echoCol + static_cast<int>(text.size()) > 80) {
        echoCol = 7;
        s.Locate(23, echoCol);
        s.Print(std::string(74, ' '));
      }
      s.Locate(23, echoCol);
      s.Print(text);
      echoCol += static_cast<int>(text.size());
      s.Locate(24, 10);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const vor::host::Interrupted& interrupted) {
    // As VOR's entry point does: the console is back, now the clean-up.
    vor::host::exit_signals::Unwound();
    vor::host::exit_cleanup::ClearUp(true);
    vor::host::exit_signals::DieBy(interrupted.signal);
  } catch (const std::exception& e) {
    // The console is gone by now: the report lands on the shell's screen.
    std::cerr << "terminal_driver: " << e.what() << "\n";
    return 3;
  }
}
