#pragma once
// A whole Vor on the scripted console with a recording command runner, in
// a fresh temporary directory that is the current one: the rig of every
// test that runs VOR's operations.

#include <cstdint>
#include <string>
#include <vector>

#include "control/traps.h"
#include "control/vor.h"
#include "dos/files.h"
#include "process/command_runner.h"
#include "tests/support/recording_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace vor::testing {

// The scripted console that also keeps what the screen showed whenever a
// key was taken or a timed wait began.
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

// What the handlers do once they have noted the error: nothing more, the
// work going on with the next step; or what VOR's own handlers do.
enum class Handlers { Noted, Real };

struct VorRig {
  explicit VorRig(Handlers handlers = Handlers::Noted) {
    for (Handler h : {Handler::ErrorTrap, Handler::ConfigMissingTrap, Handler::KillTrap})
      trap.Install(h, [this, h, handlers](int code) {
        Noted(h).push_back(code);
        if (handlers == Handlers::Noted) return Resume::Next;
        if (h == Handler::ErrorTrap) return ErrorTrap(vor, code);
        if (h == Handler::ConfigMissingTrap) return ConfigMissingTrap(vor, code);
        return KillTrap(vor, code);
      });
  }

  TempDir dir;
  ChangeDir cd{dir.path()};
  Trap trap;
  SnapConsole console;
  Screen screen{console, trap};
  dos::FileTable files;
  RecordingRunner runner;
  Vor vor{trap, screen, files, runner, {}};
  // The errors each handler was handed, in order.
  std::vector<int> errors;     // ErrorTrap
  std::vector<int> trapCodes;  // ConfigMissingTrap
  std::vector<int> kills;      // KillTrap

  std::vector<int>& Noted(Handler h) {
    return h == Handler::ErrorTrap ? errors : h == Handler::ConfigMissingTrap ? trapCodes : kills;
  }
  bool NoErrors() const { return errors.empty() && trapCodes.empty() && kills.empty(); }

  const ScreenModel& model() const { return screen.Model(); }
  const Cell& At(int r, int c) const { return screen.Model().At(r, c); }
  std::string Text(int r, int c, int len) const { return RowText(screen.Model(), r, c, len); }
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

// Settings a user would typically have after the configuration menu.
inline Settings TypicalSettings() {
  return Settings{"Yes", "COMMENT.TXT", "Yes", "No", "Yes", "Yes", "Yes", "Yes", ""};
}

}  // namespace vor::testing
