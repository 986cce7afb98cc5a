// VOR's command runner starting the real COMMAND.

#include <gtest/gtest.h>

#include "process/interpreter_runner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using testing::RowTrimmed;
using testing::TempDir;
using testing::TestConsole;

TEST(InterpreterRunnerWithCommand, ShowsTheCommandsOutputAndRunsNoHostShell) {
  TempDir dir;
  // COMSPEC names the COMMAND binary to start for as long as this test runs.
  testing::ScopedEnv comspec("COMSPEC", VOR_COMMAND_PATH);
  TestConsole console;
  Trap trap;
  Screen screen{console, trap};
  InterpreterRunner runner{screen};
  testing::ChangeDir here(dir.path());
  // Output starts on row 3. The first command prints nothing there because it goes to NUL, the
  // second fills row 3, the error fills row 4, and the cursor ends on row 5.
  screen.Locate(3, 1);
  ASSERT_TRUE(trap.Step([&] { runner.Start("/C echo a;touch X > NUL"); }));
  ASSERT_TRUE(trap.Step([&] { runner.Start("/C echo a;touch X"); }));
  ASSERT_TRUE(trap.Step([&] { runner.Start("/C NOSUCHPROGRAM"); }));
  EXPECT_EQ(RowTrimmed(screen.Model(), 3), "a;touch X");
  EXPECT_EQ(RowTrimmed(screen.Model(), 4), "Bad command or file name");
  EXPECT_EQ(screen.Model().row, 5);
  // A host shell would split at the semicolon and create X.
  EXPECT_FALSE(fs::exists(dir.path() / "X"));
}

}  // namespace
}  // namespace vor
