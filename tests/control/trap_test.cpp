/*
 * Fixes the rules by which Trap runs a step. An error raised in a step leaves it at once and goes
 * with its code to the handler that is armed, whose answer decides whether the step is abandoned
 * or run again from its beginning. Install says what a handler does, Arm says which one is in
 * force, and either may come first. A further error during handling is fatal.
 */
#include "control/trap.h"

#include <gtest/gtest.h>

#include "control/err_msg.h"

namespace vor {
namespace {

TEST(Trap, ResumeNextAbandonsTheFailedStepWhole) {
  Trap trap;
  std::vector<int> seen;
  // No Arm call is needed, since a new Trap starts with ErrorTrap in force.
  trap.Install(Handler::ErrorTrap, [&](int code) {
    seen.push_back(code);
    EXPECT_TRUE(trap.Handling());
    EXPECT_EQ(trap.CurrentCode(), code);
    return Resume::Next;
  });
  std::string value = "old";
  bool ok = trap.Step([&] {
    Trap::Raise(53);
    value = "new";  // never reached: the value is not stored
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(trap.LastStepFailed());
  EXPECT_EQ(value, "old");
  EXPECT_EQ(seen, std::vector<int>{53});
  EXPECT_FALSE(trap.Handling());
  EXPECT_TRUE(trap.Step([&] { value = "next"; }));
  EXPECT_FALSE(trap.LastStepFailed());
  // Two steps ran and one failed; the later success clears LastStepFailed but not this count.
  EXPECT_EQ(trap.Failures(), 1u);
}

TEST(Trap, RetryRunsTheStepAgainWithTheDataAsTheyAreNow) {
  Trap trap;
  int attempts = 0;
  bool fileThere = false;
  trap.Arm(Handler::ConfigMissingTrap);
  trap.Install(Handler::ConfigMissingTrap, [&](int) {
    fileThere = true;  // the handler mends the cause
    return Resume::Retry;
  });
  EXPECT_TRUE(trap.Step([&] {
    // Counted before the error, so the failed run's increment stays. A retry undoes nothing that
    // the step did before it stopped.
    ++attempts;
    if (!fileThere) Trap::Raise(53);
  }));
  EXPECT_EQ(attempts, 2);
}

TEST(Trap, AStepIsToldWhenItRunsAgain) {
  Trap trap;
  int retries = 0;
  // The first two failures count 1 and 2 and are retried, the third counts 3 and is given up, so
  // the step runs three times.
  trap.Install(Handler::ErrorTrap, [&](int) { return ++retries < 3 ? Resume::Retry : Resume::Next; });
  std::vector<std::string> runs;
  EXPECT_FALSE(trap.Step([&](bool retry) {
    runs.push_back(retry ? "again" : "first");
    // A step begun inside a retried one is on its own first run.
    trap.Step([&](bool innerRetry) { runs.push_back(innerRetry ? "inner again" : "inner first"); });
    Trap::Raise(Err::FileNotFound);
  }));
  EXPECT_EQ(runs, (std::vector<std::string>{"first", "inner first", "again", "inner first", "again", "inner first"}));
  // The next step starts afresh.
  bool seen = true;
  EXPECT_TRUE(trap.Step([&](bool retry) { seen = retry; }));
  EXPECT_FALSE(seen);
}

TEST(Trap, ArmingReplacesTheHandlerEvenWhileHandling) {
  Trap trap;
  std::string who;
  trap.Install(Handler::ErrorTrap, [&](int) {
    who += "E";
    return Resume::Next;
  });
  trap.Install(Handler::KillTrap, [&](int) {
    who += "K";
    // The change takes effect for the next error, not for the one in hand: the first failure adds
    // K, the second E.
    trap.Arm(Handler::ErrorTrap);
    return Resume::Next;
  });
  trap.Arm(Handler::KillTrap);
  trap.Step([] { Trap::Raise(53); });
  EXPECT_EQ(trap.Armed(), Handler::ErrorTrap);
  trap.Step([] { Trap::Raise(53); });
  EXPECT_EQ(who, "KE");
}

TEST(Trap, AnErrorWhileHandlingIsFatal) {
  Trap trap;
  trap.Install(Handler::ErrorTrap, [&](int) {
    // The inner step does not catch this one, because the trap is still handling 53.
    trap.Step([] { Trap::Raise(61); });  // a failure inside the handler
    return Resume::Next;
  });
  try {
    trap.Step([] { Trap::Raise(53); });
    FAIL() << "expected a fatal stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.code, 61);
    EXPECT_EQ(stop.handlingCode, 53);
    // The table's text for 53 has three leading blanks to centre it in the box; the message shows
    // it without them.
    EXPECT_STREQ(stop.what(), "fatal error 61 (Disk full!) while handling error 53 (File not found!)");
  }
  // The handling state is cleared even when the handler is left by an exception.
  EXPECT_FALSE(trap.Handling());
}

TEST(Trap, InnermostStepIsTheOneResumed) {
  Trap trap;
  trap.Install(Handler::ErrorTrap, [](int) { return Resume::Next; });
  std::vector<std::string> done;
  // The inner step fails and returns false, and the outer one simply carries on with its next
  // statement and succeeds.
  bool outer = trap.Step([&] {
    trap.Step([&] { Trap::Raise(75); });
    done.push_back("after inner");
  });
  EXPECT_TRUE(outer);
  EXPECT_EQ(done, std::vector<std::string>{"after inner"});
}

TEST(ErrMsg, TableHoldsTheTextsAndCodesPastItStillFitTheBox) {
  // Codes 0 to 76 have an entry, so 77 is the first one past the table.
  EXPECT_EQ(ErrMsg.size(), 77u);
  int withText = 0;
  for (const char* t : ErrMsg) withText += *t != '\0';
  EXPECT_EQ(withText, 38);
  EXPECT_STREQ(ErrMsg[53], "   File not found!");
  EXPECT_STREQ(ErrMsg[75], "Path/file access error");
  EXPECT_STREQ(ErrMsg[1], "");
  // The longest text allowed is 22 characters, which "Path/file access error" fills exactly. With
  // the two blanks before it that makes 24 of the box's 25 inner columns.
  for (int code : {77, 100, 999, 32767, -1}) EXPECT_LE(ErrText(code).size(), 22u) << code;
}

}  // namespace
}  // namespace vor
