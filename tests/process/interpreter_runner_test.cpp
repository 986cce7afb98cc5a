/*
 * Starts command interpreters as real child processes and checks what comes back. The tests point
 * COMSPEC at an interpreter, such as a small script in a temporary directory, run a tail through
 * the trap, and then read the screen model or a file the script wrote. A tail with text runs the
 * child on an 80 by 25 terminal whose output lands in the model; an empty tail hands over the
 * console instead, noted as S and R. A failed start shows up as error 5 in the fixture's list.
 */
#include "process/interpreter_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <string>

#include "tests/support/recording_interpreter.h"
#include "tests/support/scoped_drive.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using testing::RowText;
using testing::RowTrimmed;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestConsole;

// Counts the terminal's hand-over to the interactive interpreter.
class HandOverConsole : public TestConsole {
 public:
  // The tests compare the order of the letters: "SR" is one hand-over and one return, an empty
  // string none.
  void Suspend() override { events += "S"; }
  void Resume(const ScreenModel& m) override {
    events += "R";
    Show(m);
  }
  std::string events;
};

// Members are built in this order and destroyed in reverse, so the console and the trap outlive
// the screen made from them, and the screen outlives the runner.
struct InterpreterRunnerTest : ::testing::Test {
  HandOverConsole console;
  Trap trap;
  Screen screen{console, trap};
  InterpreterRunner runner{screen};
  TempDir dir;
  std::vector<int> errors;
  void SetUp() override {
    // Resume::Next lets the test carry on after an error: Run answers false and the code stays in
    // errors.
    trap.Install(Handler::ErrorTrap, [this](int code) {
      errors.push_back(code);
      return Resume::Next;
    });
  }
  // Runs `tail` as a trap step, as RunCommand does.
  bool Run(const std::string& tail) {
    return trap.Step([&] { runner.Start(tail); });
  }
};

TEST_F(InterpreterRunnerTest, OutputAppearsAtTheCursorAsOnATeletype) {
  // The doubled backslashes leave the escapes to the shell's printf. Output starts at column 10,
  // hence nine blanks before "one". On the next row the tab moves X to column 9, and the CR takes
  // T back to column 1, over the t of "two".
  ScopedEnv comspec("COMSPEC", dir.Script("sh1", "printf 'one\\ntwo\\tX\\rT\\n'\n").string());
  screen.Locate(5, 10);
  ASSERT_TRUE(Run("/C ANY"));
  EXPECT_EQ(RowTrimmed(screen.Model(), 5), "         one");
  // The terminal's line discipline turns LF into CR LF.
  EXPECT_EQ(RowTrimmed(screen.Model(), 6), "Two     X");
  EXPECT_EQ(screen.Model().row, 7);
  EXPECT_EQ(screen.Model().col, 1);
  EXPECT_GT(console.shows, 0);
  EXPECT_EQ(console.events, "");  // the real terminal stays VOR's
}

TEST_F(InterpreterRunnerTest, TheTailIsOneArgumentAndTheChildSeesAnEightyByTwentyFiveTerminal) {
  // The script prints its argument count first, so the leading 1 proves that the tail was not
  // split at its blanks, and "> NUL" reaches the child as text. stty asks its standard input for
  // the size, so that must be the terminal too.
  ScopedEnv comspec("COMSPEC", dir.Script("sh2",
                                          "printf '%s|' \"$#\" \"$1\"\n"
                                          "stty size\n")
                                   .string());
  ASSERT_TRUE(Run("/C PKZIP -!a A.ZIP VOR.PRO > NUL"));
  EXPECT_EQ(RowTrimmed(screen.Model(), 1), "1|/C PKZIP -!a A.ZIP VOR.PRO > NUL|25 80");
}

TEST_F(InterpreterRunnerTest, TheRecordingInterpreterRecordsEveryTail) {
  ScopedEnv comspec("COMSPEC", testing::RecordingInterpreter().string());
  ScopedEnv record("VOR_RECORD", (dir.path() / "record").string());
  ASSERT_TRUE(Run("/C SCAN C:\\VRO-DIR /NOPAUSE"));
  ASSERT_TRUE(Run(""));
  // The empty tail leaves an empty line of its own, hence the second line feed.
  EXPECT_EQ(dir.Read("record"), "/C SCAN C:\\VRO-DIR /NOPAUSE\n\n");
}

TEST_F(InterpreterRunnerTest, TheInteractiveInterpreterGetsTheTerminalAndNoArgument) {
  // The result goes to a file beside the script because this child's output does not pass through
  // the screen model. The 0 shows that an empty tail is left out, not passed as an empty argument.
  ScopedEnv comspec("COMSPEC", dir.Script("sh3", "echo \"$#\" > \"$0.out\"\n").string());
  ASSERT_TRUE(Run(""));
  EXPECT_EQ(dir.Read("sh3.out"), "0\n");
  EXPECT_EQ(console.events, "SR");
}

TEST_F(InterpreterRunnerTest, ComspecMayBeADosPathThroughTheDrives) {
  dir.Script("bin/Long Name Shell", "echo long\n");
  testing::ScopedDrive drive('C', dir.path());
  testing::ChangeDir here(dir.path());  // the current drive, for the rooted path
  // Neither spelling has the case of the file on disk, and the blanks belong to the name: COMSPEC
  // is looked up as one path.
  for (const char* comspec : {"C:\\BIN\\LONG NAME SHELL", "\\bin\\long name shell"}) {
    ScopedEnv set("COMSPEC", comspec);
    screen.Locate(1, 1);
    EXPECT_TRUE(Run("/C X")) << comspec;
    EXPECT_EQ(RowTrimmed(screen.Model(), 1), "long");
  }
  ScopedEnv missing("COMSPEC", "C:\\BIN\\NOSUCH");
  EXPECT_FALSE(Run("/C X"));
  // A single 5 also shows that the two successful starts above raised nothing.
  EXPECT_EQ(errors, std::vector<int>{5});
}

TEST_F(InterpreterRunnerTest, AnInterpreterThatCannotBeStartedRaisesFive) {
  struct Case {
    std::string comspec;
    std::string tail;
  };
  const fs::path notExecutable = dir.Write("plain", "echo hi\n");
  // The missing program is tried with and without a tail because only the empty tail takes the
  // hand-over route.
  for (const Case& c : {Case{(dir.path() / "missing").string(), "/C DIR"}, Case{(dir.path() / "missing").string(), ""},
                        Case{notExecutable.string(), "/C DIR"}, Case{"", "/C DIR"}}) {
    SCOPED_TRACE(c.comspec + " [" + c.tail + "]");
    // The fixture lives through all the cases, so what the previous one recorded has to go first.
    errors.clear();
    console.events.clear();
    ScopedEnv comspec("COMSPEC", c.comspec);
    EXPECT_FALSE(Run(c.tail));
    EXPECT_EQ(errors, std::vector<int>{5});
    // A terminal handed over is always taken back.
    EXPECT_TRUE(console.events.empty() || console.events == "SR") << console.events;
  }
}

TEST_F(InterpreterRunnerTest, TheChildStartsWithDefaultSignalsWhileVorIgnoresInterrupts) {
  // VOR's own dispositions and mask must not reach the child.
  struct sigaction ignore {
  }, oldTerm{};
  // Ignored signals and the blocked mask survive fork and exec. The runner therefore has to reset
  // both, or the child would inherit the ignored SIGTERM and the blocked SIGUSR1.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &oldTerm);
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);

  // The child interrupts VOR, which survives, and reports its own state.
  ScopedEnv comspec("COMSPEC", dir.Script("sh4",
                                          "kill -INT $PPID; kill -QUIT $PPID\n"
                                          "grep -E '^Sig(Ign|Blk)' /proc/$$/status | tr -d '\\t'\n")
                                   .string());
  ASSERT_TRUE(Run("/C X"));
  // The C library keeps signals past 31 for itself: only 1 to 31 count.
  for (int row : {1, 2}) {
    const std::string line = RowTrimmed(screen.Model(), row);
    // With the tab removed, a line is the 7 characters of "SigIgn:" or "SigBlk:" and 16 hex
    // digits. Signal n is bit n - 1, so an inherited SIGTERM (15) would show as 0x4000.
    ASSERT_EQ(line.size(), 23u) << line;
    EXPECT_EQ(std::stoull(line.substr(7), nullptr, 16) & 0x7fffffffull, 0u) << line;
  }

  // And afterwards VOR's SIGINT is as it was.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);

  // Mask and dispositions belong to the whole test program's run, so they are put back for the
  // tests that follow.
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

TEST_F(InterpreterRunnerTest, AChildThatLeavesABackgroundProcessHoldingTheTerminalStillEnds) {
  // The sleep inherits the child's terminal and may outlive the script, so a runner that waited
  // for every holder to close it could sit there for a minute. The script writes down the process
  // id for the kill at the end.
  ScopedEnv comspec("COMSPEC", dir.Script("sh5",
                                          "sleep 60 &\n"
                                          "echo $! > \"$0.pid\"\n"
                                          "echo started\n")
                                   .string());
  ASSERT_TRUE(Run("/C X"));
  EXPECT_EQ(RowTrimmed(screen.Model(), 1), "started");
  kill(std::stoi(dir.Read("sh5.pid")), SIGKILL);
}

}  // namespace
}  // namespace vor
