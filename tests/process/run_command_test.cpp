/*
 * Checks what RunCommand hands to the command interpreter and what it reports when a command is
 * too long or the interpreter cannot start. The rig's runner notes each command tail in
 * runner.tails, errors collects the raised codes, and trap tells whether the last step failed. The
 * last test follows the cursor, because a command started on the bottom row scrolls the screen.
 */
#include "process/run_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/vor_rig.h"

namespace vor {
namespace {

using testing::RowTrimmed;

struct RunCommandTest : ::testing::Test, testing::VorRig {};

TEST_F(RunCommandTest, TheTailIsSlashCAndTheCommandOrEmptyForTheInteractiveInterpreter) {
  EXPECT_TRUE(RunCommand(vor, "PKZIP -!a A.ZIP VOR.PRO > NUL"));
  EXPECT_TRUE(RunCommand(vor, ""));
  EXPECT_EQ(runner.tails, (std::vector<std::string>{"/C PKZIP -!a A.ZIP VOR.PRO > NUL", ""}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunCommandTest, ACommandOf125CharactersIsNotRunAndRaisesFive) {
  // 124 characters is the longest command accepted: with "/C " in front the tail is 127 long.
  const std::string longest(124, 'x');
  EXPECT_TRUE(RunCommand(vor, longest));
  EXPECT_EQ(runner.tails, std::vector<std::string>{"/C " + longest});
  EXPECT_TRUE(errors.empty());

  const unsigned long failuresBefore = trap.Failures();
  EXPECT_FALSE(RunCommand(vor, longest + "x"));
  EXPECT_EQ(runner.tails.size(), 1u);  // nothing started
  EXPECT_EQ(errors, std::vector<int>{5});
  EXPECT_TRUE(trap.LastStepFailed());
  EXPECT_EQ(trap.Failures(), failuresBefore + 1);
}

TEST_F(RunCommandTest, AnInterpreterThatCannotStartReportsItsErrorAndTheCommandAsNotRun) {
  for (int code : {5, 7}) {
    errors.clear();
    runner.raise = code;
    EXPECT_FALSE(RunCommand(vor, "SCAN C:\\VRO-DIR /NOPAUSE"));
    EXPECT_EQ(errors, std::vector<int>{code});
    EXPECT_TRUE(trap.LastStepFailed());
  }
  // The raise stays in force until it is reset; the run after it must also clear the failed state.
  runner.raise.reset();
  EXPECT_TRUE(RunCommand(vor, "SCAN C:\\VRO-DIR /NOPAUSE"));
  EXPECT_FALSE(trap.LastStepFailed());
}

TEST_F(RunCommandTest, ACursorOnRow25GetsALineEndFirst) {
  screen.Locate(2, 1);
  screen.Print("second row");
  screen.Locate(25, 5);
  EXPECT_TRUE(RunCommand(vor, "DIR"));
  // Rows 1 to 24 scrolled by one; the cursor is on row 24, column 1.
  EXPECT_EQ(RowTrimmed(screen.Model(), 1), "second row");
  EXPECT_EQ(screen.Model().row, 24);
  EXPECT_EQ(screen.Model().col, 1);

  // Away from row 25 no line end is sent, so the cursor stays exactly where it was.
  screen.Locate(10, 7);
  EXPECT_TRUE(RunCommand(vor, "DIR"));
  EXPECT_EQ(screen.Model().row, 10);
  EXPECT_EQ(screen.Model().col, 7);
}

}  // namespace
}  // namespace vor
