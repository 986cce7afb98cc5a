/*
 * Runs the real error handlers on a rig whose keyboard is scripted and whose screen and tones are
 * recorded. A test that lets the box appear types its key first, because the handler waits for
 * that key while the failing step is still being handled. It then raises a numbered error inside a
 * trap step and reads back cells, tones or the armed handler.
 */
#include <gtest/gtest.h>

#include "control/traps.h"
#include "tests/support/vor_rig.h"

namespace vor {
namespace {

using testing::RowText;

struct ErrorTrapTest : ::testing::Test, testing::VorRig {
  ErrorTrapTest() : VorRig(testing::Handlers::Real) {}
};

TEST_F(ErrorTrapTest, TheBoxTonesAndMessageThenTheNextStep) {
  console.Type("k");
  bool after = false;
  EXPECT_FALSE(trap.Step([] { Trap::Raise(53); }));
  trap.Step([&] { after = true; });
  EXPECT_TRUE(after);
  const auto& m = screen.Model();
  EXPECT_EQ(RowText(m, 20, 52, 27), "\xDB" + std::string(25, '\xDF') + "\xDB");
  EXPECT_EQ(RowText(m, 23, 52, 27), "\xDB" + std::string(25, '\xDC') + "\xDB");
  EXPECT_EQ(RowText(m, 21, 54, 22), "* * * * ERROR! * * * *");
  EXPECT_EQ(m.At(21, 54).fg, 31);
  EXPECT_EQ(m.At(21, 54).bg, 4);
  // Two blanks from the box and three at the head of the table's text put the first letter in
  // column 53 + 2 + 3 = 58.
  EXPECT_EQ(RowText(m, 22, 53, 21), "     File not found! ");
  EXPECT_EQ(m.At(22, 58).ch, 'F');  // the words begin in column 58
  EXPECT_EQ(m.At(22, 58).fg, 15);
  EXPECT_EQ(m.At(20, 52).fg, 12);
  EXPECT_EQ(console.tones, (std::vector<std::pair<int, int>>{{600, 3}, {200, 4}}));
  EXPECT_EQ(console.Waiting(), 0u);
}

TEST_F(ErrorTrapTest, CodesWithoutTextShowOnlyTheTwoBlanks) {
  console.Type("k");
  trap.Step([] { Trap::Raise(1); });
  // Code 1 has an empty text in the table, so all 25 inner columns stay blank, yet they are still
  // painted in the box's background.
  EXPECT_EQ(RowText(screen.Model(), 22, 53, 25), std::string(25, ' '));
  EXPECT_EQ(screen.Model().At(22, 53).bg, 4);
}

TEST_F(ErrorTrapTest, KillTrapPassesOverInSilenceAndArmsErrorTrap) {
  trap.Arm(Handler::KillTrap);
  const auto before = screen.Model().cells;
  // Silence does not turn the failure into success: the step is abandoned and still answers false.
  EXPECT_FALSE(trap.Step([] { Trap::Raise(53); }));
  EXPECT_EQ(screen.Model().cells, before);
  EXPECT_EQ(trap.Armed(), Handler::ErrorTrap);
  EXPECT_TRUE(console.tones.empty());
}

TEST_F(ErrorTrapTest, AScreenFailureInsideTheBoxIsFatal) {
  // A key is missing: the test console reports it, which is not a
  // numbered error; so provoke a numbered one from inside the handler.
  trap.Install(Handler::ErrorTrap, [this](int code) {
    screen.Locate(0, 0);  // error 5 while handling
    return ErrorTrap(vor, code);
  });
  // The handler never gets as far as its own ErrorTrap call: error 5 interrupts the handling of
  // 61, and nothing is resumed.
  EXPECT_THROW(trap.Step([] { Trap::Raise(61); }), FatalStop);
}

}  // namespace
}  // namespace vor
