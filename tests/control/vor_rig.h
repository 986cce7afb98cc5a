#pragma once
// A whole Vor on a real temporary directory, for the settings, the menu and
// the configuration trap: the scripted console that also keeps what the
// screen showed whenever a key was taken or a pause began.

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/traps.h"
#include "dos/files.h"
#include "process/command_runner.h"
#include "tests/support/recording_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace vor::testing {


class SnapConsole : public TestConsole {
 public:
  std::string ReadKey() override {
    std::string key = TestConsole::ReadKey();
    if (!key.empty()) atKey.push_back(last);
    return key;
  }
  void Show(const ScreenModel& m) override {
    TestConsole::Show(m);
    last = m;
  }
  void WaitForInput(std::uint64_t untilTick) override {
    if (untilTick != kNoDeadline) atPause.push_back(last);
    TestConsole::WaitForInput(untilTick);
  }
  void Bell() override {
    TestConsole::Bell();
    bellTicks.push_back(Ticks());
  }

  ScreenModel last;
  std::vector<ScreenModel> atKey;    // the screen as each key was taken
  std::vector<ScreenModel> atPause;  // the screen as each timed wait began
  std::vector<std::uint64_t> bellTicks;
};

inline const char* kTrapHeading = "    * * *  Unable to locate VOR.CFG configuration file  * * *";

struct VorRig {
  TempDir dir;
  ChangeDir cd{dir.path()};
  Trap trap;
  SnapConsole console;
  Screen screen{console, trap};
  dos::FileTable files;
  RecordingRunner runner;
  Vor vor{trap, screen, files, runner, {}};
  std::vector<int> boxes;      // errors the error trap showed
  std::vector<int> trapCodes;  // errors the configuration trap took

  VorRig() {
    trap.Install(Handler::ErrorTrap, [this](int code) {
      boxes.push_back(code);
      return ErrorTrap(vor, code);
    });
    trap.Install(Handler::ConfigMissingTrap, [this](int code) {
      trapCodes.push_back(code);
      return ConfigMissingTrap(vor, code);
    });
  }

  const ScreenModel& model() const { return screen.Model(); }
  Settings& settings() { return vor.state.settings; }

  // Whether `text` stands anywhere on the screen.
  bool Shows(const std::string& text) const {
    for (int r = 1; r <= kRows; ++r)
      if (RowText(model(), r).find(text) != std::string::npos) return true;
    return false;
  }

  // How many times the configuration trap's screen waited for its key.
  int TrapScreens() const {
    int n = 0;
    for (const auto& m : console.atKey) n += RowTrimmed(m, 2) == kTrapHeading;
    return n;
  }
};

// Runs `body` in a forked child and returns its exit status (or 128 plus
// the signal). `asNobody` drops to uid and gid 65534 first, so that
// permission bits hold even though the tests run as root; `fileSizeLimit`
// sets RLIMIT_FSIZE, so that writing past it fails as a full disk does.
inline int InChild(const std::function<int()>& body, bool asNobody = false,
                   long fileSizeLimit = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 100;
    try {
      if (fileSizeLimit >= 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(101);
      }
      if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                       setresuid(65534, 65534, 65534) != 0))
        _exit(102);
      status = body();
    } catch (...) {
      status = 103;
    }
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vor::testing
