#pragma once
// A whole Vor on the scripted console, for tests of the screens and of
// the operations that paint them.

#include <string>
#include <vector>

#include "control/vor.h"
#include "dos/files.h"
#include "process/command_runner.h"
#include "tests/support/recording_runner.h"
#include "tests/support/test_console.h"

namespace vor::testing {


struct TestVor {
  Trap trap;
  TestConsole console;
  Screen screen{console, trap};
  dos::FileTable files;
  RecordingRunner runner;
  Vor vor{trap, screen, files, runner, {}};
  // Every error a handler saw, with the handler that was armed.
  std::vector<std::pair<Handler, int>> errors;

  TestVor() {
    for (Handler h : {Handler::ErrorTrap, Handler::ConfigMissingTrap, Handler::KillTrap})
      trap.Install(h, [this, h](int code) {
        errors.emplace_back(h, code);
        return Resume::Next;
      });
  }
  const ScreenModel& model() const { return screen.Model(); }
  const Cell& At(int r, int c) const { return screen.Model().At(r, c); }
};

// Settings a user would typically have after the configuration menu.
inline Settings TypicalSettings() {
  Settings s;
  s.AddComment = "Yes";
  s.CommentFile = "COMMENT.TXT";
  s.UseScan = "Yes";
  s.SkipMemCheck = "No";
  s.ScanAll = "Yes";
  s.SkipReport = "Yes";
  s.AllowSound = "Yes";
  s.UseDefaultNull = "Yes";
  s.AltNullFile = "";
  return s;
}

}  // namespace vor::testing
