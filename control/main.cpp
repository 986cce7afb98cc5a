// VOR's entry point: takes the terminal, runs the command loop and hands
// the terminal back, whatever way the run ends.

#include <csignal>
#include <cstdio>
#include <memory>

#include "control/arguments.h"
#include "control/command_loop.h"
#include "control/traps.h"
#include "dos/files.h"
#include "host/dos/dos_drives.h"
#include "host/dos/dos_resolve.h"
#include "host/terminal/terminal_console.h"
#include "process/interpreter_runner.h"

int main(int argc, char** argv) {
  using namespace vor;

  if (auto answered = AnswerArguments(argc, argv)) return *answered;

  // A size limit must look like a full disk to the file operations.
  std::signal(SIGXFSZ, SIG_IGN);

  // A current directory that DOS could not name: refuse before the screen.
  if (std::string why = host::StartupRefusal(host::HostDrives()); !why.empty()) {
    std::printf("%s\n", why.c_str());
    return 1;
  }

  std::unique_ptr<host::TerminalConsole> console;
  try {
    console = std::make_unique<host::TerminalConsole>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vor: %s\n", e.what());
    return 1;
  }

  Trap trap;
  Screen screen(*console, trap);
  dos::FileTable files;
  InterpreterRunner runner(screen);
  Vor vor{trap, screen, files, runner, {}};
  InstallTraps(vor);

  try {
    StartUp(vor);
    // SIGTERM and SIGHUP take the null file with them, as the end of the
    // run would.
    auto made = host::Resolve(host::HostDrives(), vor.state.NullFile);
    if (made.status == host::PathStatus::Ok && made.exists) console->SetSignalCleanupFile(made.host);
    CommandLoop(vor);
  } catch (const ProgramEnd& end) {
    files.CloseAll();
    console->Show(screen.Model());  // the closing line ends reach the terminal
    return end.status;
  } catch (const FatalStop& stop) {
    files.CloseAll();
    console->Show(screen.Model());  // the last output, then the terminal back
    console->Close();                // and only then the report
    std::printf("VOR: %s\n", stop.what());
    return 2;
  }
}
