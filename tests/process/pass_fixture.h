#pragma once
// A Vor on the scripted console with a recording command runner, and the
// error codes ErrorTrap was handed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/vor.h"
#include "dos/files.h"
#include "process/command_runner.h"
#include "tests/support/recording_runner.h"
#include "tests/support/test_console.h"

namespace vor::testing {


struct PassTest : ::testing::Test {
  Trap trap;
  TestConsole console;
  Screen screen{console, trap};
  dos::FileTable files;
  RecordingRunner runner;
  Vor vor{trap, screen, files, runner, {}};
  std::vector<int> errors;

  PassTest() {
    trap.Install(Handler::ErrorTrap, [this](int code) {
      errors.push_back(code);
      return Resume::Next;
    });
    vor.state.NullFile = "VOR.PRO";
    vor.state.TempDirName = "\\VRO-DIR";
  }

  const Cell& At(int r, int c) const { return screen.Model().At(r, c); }
  std::string Text(int r, int c, int len) const { return RowText(screen.Model(), r, c, len); }
};

// The ZipList of the given names, each padded to 12 characters.
inline std::vector<std::string> Zips(std::initializer_list<const char*> names) {
  std::vector<std::string> list(1001);
  std::size_t i = 1;
  for (const char* n : names) {
    std::string s(n);
    s.resize(12, ' ');
    list[i++] = s;
  }
  return list;
}

}  // namespace vor::testing
