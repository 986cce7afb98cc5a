// VOR's entry point: takes the terminal, runs the command loop and hands
// the terminal back, whatever way the run ends: its own end, a refusal, a
// fatal stop, SIGTERM, SIGHUP, Ctrl-C outside a child, or an exception
// that nothing else caught.

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "control/command_loop.h"
#include "control/traps.h"
#include "dos/files.h"
#include "host/dos/dos_path.h"
#include "host/exit/exit_cleanup.h"
#include "host/exit/exit_signals.h"
#include "host/exit/host_leftovers.h"
#include "host/exit/interrupted.h"
#include "host/terminal/terminal_console.h"
#include "process/interpreter_runner.h"

namespace {

using namespace vor;

// How the run ended, for the steps after it.
struct Ending {
  int status = 0;
  bool designed = true;  // the program's own end, which deletes the null file itself
  bool showLast = true;  // the last screen (the closing line ends) reaches the terminal
  int signal = 0;        // dies by it once everything is cleared
  std::string report;    // one line for standard error, below the frame
};

// A current directory that DOS could not name: refused before the screen.
bool StartRefused() {
  const std::string why = host::StartupRefusal(host::HostDrives());
  if (why.empty()) return false;
  std::printf("%s\n", why.c_str());
  return true;
}

// The terminal, or nothing with the reason on standard error.
std::unique_ptr<host::TerminalConsole> TakeTerminal() {
  try {
    return std::make_unique<host::TerminalConsole>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vor: %s\n", e.what());
    return nullptr;
  }
}

// The null file start-up made, for every end but the designed one to delete.
void RememberNullFile(const Vor& vor) {
  if (vor.state.NullFile.empty()) return;
  const auto made = host::Resolve(host::HostDrives(), vor.state.NullFile);
  if (made.status == host::PathStatus::Ok && made.exists) host::exit_cleanup::SetNullFile(made.host);
}

Ending Abnormal(int status, std::string report) {
  Ending end;
  end.status = status;
  end.designed = false;
  end.report = std::move(report);
  return end;
}

// Runs the program to its end and says how it ended; nothing escapes.
Ending Run(Vor& vor) {
  try {
    StartUp(vor);
    RememberNullFile(vor);
    CommandLoop(vor);
  } catch (const ProgramEnd& end) {
    Ending e;
    e.status = end.status;
    e.designed = end.status == 0;
    e.report = end.message;
    return e;
  } catch (const FatalStop& stop) {
    return Abnormal(2, std::string("VOR: ") + stop.what());
  } catch (const host::Interrupted& interrupted) {
    Ending e = Abnormal(128 + interrupted.signal, "");
    e.signal = interrupted.signal;
    e.showLast = false;
    return e;
  } catch (const std::exception& e) {
    return Abnormal(2, std::string("VOR: stopped by an unexpected failure: ") + e.what());
  } catch (...) {
    return Abnormal(2, "VOR: stopped by an unexpected failure");
  }
  return Abnormal(2, "VOR: the command loop ended without an end");
}

// Clears away what the run must not leave, hands the terminal back with
// the cursor below the frame, and prints the report there.
void Finish(Vor& vor, host::TerminalConsole& console, Ending& end) {
  host::exit_signals::Unwound();
  // A signal that came where nothing waited still ends the program by it.
  if (const int sig = host::exit_signals::Pending(); sig != 0 && end.signal == 0) {
    end.signal = sig;
    end.designed = false;
  }
  try {
    vor.files.CloseAll();
    if (end.showLast) console.Show(vor.screen.Model());
  } catch (...) {
    // The terminal goes back all the same.
  }
  if (!end.designed) RememberNullFile(vor);
  host::exit_cleanup::ClearUp(!end.designed);
  console.Close();
  if (!end.report.empty()) std::fprintf(stderr, "%s\n", end.report.c_str());
}

}  // namespace

int main() {
  // A size limit must look like a full disk to the file operations.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    host::exit_signals::Install();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vor: %s\n", e.what());
    return 1;
  }

  if (StartRefused()) return 1;
  std::unique_ptr<host::TerminalConsole> console = TakeTerminal();
  if (!console) return 1;

  Ending end;
  Trap trap;
  Screen screen(*console, trap);
  dos::FileTable files;
  InterpreterRunner runner(screen);
  host::HostLeftovers leftovers;
  Vor vor{trap, screen, files, runner, {}, &leftovers};
  InstallTraps(vor);
  end = Run(vor);
  Finish(vor, *console, end);

  std::fflush(nullptr);
  if (end.signal != 0) host::exit_signals::DieBy(end.signal);
  return end.status;
}
