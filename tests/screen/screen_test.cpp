/*
 * Tests Screen on a scripted console: printing, scrolling, boxes, keyboard input, pauses and the
 * output of child programs. Text goes in through the calls and is read back from the cells of the
 * model. Range errors do not stop a call sequence here, because the fixture's handler records the
 * code and resumes, so a test can count them afterwards. Time is counted in console ticks and keys
 * can be set to arrive at a given tick, which makes the pauses exact.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "tests/support/expected_screen.h"
#include "tests/support/test_console.h"

namespace vor {
namespace {

using testing::Cp437;
using testing::Extended;
using testing::RowText;
using testing::RowTrimmed;
using testing::TestConsole;

// The screen is built from the console and the trap, so both must be declared before it.
struct ScreenTest : ::testing::Test {
  TestConsole console;
  Trap trap;
  Screen screen{console, trap};
  std::vector<int> errors;
  void SetUp() override {
    trap.Install(Handler::ErrorTrap, [this](int code) {
      errors.push_back(code);
      return Resume::Next;
    });
  }
  const Cell& At(int r, int c) { return screen.Model().At(r, c); }
};

// The fit is judged on the whole text. From column 75 six columns are left, so six characters fit
// and the cursor goes on to column 1 of the next row. From column 76 only five are left, so
// nothing is printed on row 5. In column 1 moving would gain nothing: 85 characters put 80 on row
// 8 and 5 on row 9.
TEST_F(ScreenTest, ATextThatDoesNotFitTheRestOfTheRowStartsOnTheNextOne) {
  screen.Locate(3, 75);
  screen.Print("abcdef");  // 6 characters, 6 columns left: fits
  EXPECT_EQ(RowText(screen.Model(), 3, 75, 6), "abcdef");
  EXPECT_EQ(screen.Model().row, 4);
  EXPECT_EQ(screen.Model().col, 1);
  screen.Locate(5, 76);
  screen.Print("abcdef");  // 5 columns left: moves whole to row 6
  EXPECT_EQ(RowTrimmed(screen.Model(), 5), "");
  EXPECT_EQ(RowText(screen.Model(), 6, 1, 6), "abcdef");
  // From column 1 a long text is never moved, it wraps.
  screen.Locate(8, 1);
  screen.Print(std::string(85, 'x'));
  EXPECT_EQ(RowText(screen.Model(), 9, 1, 6), "xxxxx ");
}

// The line end on row 24 scrolls rows 1 to 24 up by one. "last" therefore ends up on row 23 with
// the cursor still on row 24, and row 25 stays as it was.
TEST_F(ScreenTest, RowsOneToTwentyFourScrollAndRowTwentyFiveNeverDoes) {
  screen.Locate(1, 1);
  screen.PrintLine("top");
  screen.Locate(25, 1);
  screen.Print("status");
  screen.Locate(24, 1);
  screen.PrintLine("last");
  EXPECT_EQ(RowTrimmed(screen.Model(), 1), "");  // "top" scrolled away
  EXPECT_EQ(RowTrimmed(screen.Model(), 23), "last");
  EXPECT_EQ(RowTrimmed(screen.Model(), 25), "status");
  EXPECT_EQ(screen.Model().row, 24);
}

TEST_F(ScreenTest, PrintNumberPutsSignAndTrailingBlank) {
  struct Case {
    long n;
    const char* text;
  } cases[] = {{0, " 0 "}, {7, " 7 "}, {-12, "-12 "}, {1000, " 1000 "}};
  for (const auto& c : cases) {
    screen.Locate(1, 1);
    // Wipes the previous case, so that its digits cannot pass for the blank expected after a
    // shorter number.
    screen.Print("          ");
    screen.Locate(1, 1);
    screen.PrintNumber(c.n);
    EXPECT_EQ(RowText(screen.Model(), 1, 1, static_cast<int>(strlen(c.text))), c.text) << c.n;
  }
}

// The bad values lie just outside the ranges: rows 1 to 25, columns 1 to 80, foreground 0 to 31
// and background 0 to 7. The two calls after them use the upper limits and must add no error.
TEST_F(ScreenTest, OutOfRangeArgumentsRaiseIllegalFunctionCall) {
  screen.Locate(0, 1);
  screen.Locate(26, 1);
  screen.Locate(1, 81);
  screen.SetColour(32, 0);
  screen.SetColour(7, 8);
  EXPECT_EQ(errors, (std::vector<int>{5, 5, 5, 5, 5}));
  screen.SetColour(31, 7);
  screen.Locate(25, 80);
  EXPECT_EQ(errors.size(), 5u);
}

// The arguments are top, left, bottom, right and the two colours. The run between the sides is
// right - left - 1 wide: 2 for the first box and 0 for the second, which is no error. For the
// third it would be -3, which raises error 5 on each of the three rows.
TEST_F(ScreenTest, DrawBoxEdgeCases) {
  screen.SetColour(15, 0);
  screen.ClearScreen();
  screen.DrawBox(2, 3, 3, 6, 12, 4);  // bottom = top + 1: two edge rows only
  EXPECT_EQ(RowText(screen.Model(), 2, 3, 4), Cp437("█▀▀█"));
  EXPECT_EQ(RowText(screen.Model(), 3, 3, 4), Cp437("█▄▄█"));
  EXPECT_EQ(At(2, 3).fg, 12);
  EXPECT_EQ(At(2, 3).bg, 4);

  screen.DrawBox(10, 10, 13, 11, 9, 1);  // right = left + 1: blocks only
  for (int r : {10, 11, 12, 13}) EXPECT_EQ(RowText(screen.Model(), r, 10, 3), Cp437("██ ")) << r;
  EXPECT_FALSE(screen.Model().cursorVisible);  // it had inner rows
  EXPECT_TRUE(errors.empty());

  screen.DrawBox(15, 20, 17, 18, 9, 1);  // right < left: error 5 for each run
  EXPECT_EQ(errors, (std::vector<int>{5, 5, 5}));
  // With the run missing, the right side is printed directly after the left one, in column 21
  // instead of 18.
  EXPECT_EQ(RowText(screen.Model(), 16, 20, 2), Cp437("██"));  // the sides still print
}

// The two values together settle the rule: rounding half up would turn 2.5 into 3, and cutting off
// the fraction would turn 3.5 into 3.
TEST_F(ScreenTest, DrawBoxRoundsColoursHalfToEven) {
  screen.DrawBox(1, 1, 3, 10, 2.5f, 3.5f);
  EXPECT_EQ(At(1, 1).fg, 2);
  EXPECT_EQ(At(1, 1).bg, 4);
  EXPECT_EQ(At(2, 5).bg, 4);
}

TEST_F(ScreenTest, DrawTitleLeavesTheCursorVisibleOnRowSix) {
  screen.DrawTitle();
  EXPECT_EQ(RowText(screen.Model(), 2, 7, 26), "  VOR - Marrowby   v2.0s  ");
  EXPECT_EQ(At(2, 7).fg, 9);
  EXPECT_EQ(At(2, 7).bg, 0);
  EXPECT_EQ(At(2, 2).bg, 7);
  EXPECT_EQ(At(1, 1).fg, 8);
  EXPECT_EQ(screen.Model().row, 6);
  EXPECT_EQ(screen.Model().col, 1);
  EXPECT_TRUE(screen.Model().cursorVisible);
}

// In the last case five keys are thrown away, "n" gives the answer and "y" is left for the next
// read. Each case has its own console, so that a key left over cannot answer the next one.
TEST_F(ScreenTest, AskYesNoTakesYNAndEnterOnly) {
  struct Case {
    std::vector<std::string> keys;
    const char* answer;
    size_t left;
  } cases[] = {
      {{"y"}, "Yes", 0}, {{"Y"}, "Yes", 0}, {{"\r"}, "Yes", 0},
      {{"n"}, "No", 0},  {{"N"}, "No", 0},  {{" ", "7", "\x1b", Extended(59), "q", "n", "y"}, "No", 1},
  };
  for (const auto& c : cases) {
    TestConsole keys;
    Screen s(keys, trap);
    for (const auto& k : c.keys) keys.Type(k);
    // A copy of the cells, to compare after the call. Showing the answer is left to the caller.
    const auto before = s.Model().cells;
    EXPECT_EQ(s.AskYesNo(), c.answer);
    EXPECT_EQ(keys.Waiting(), c.left);
    EXPECT_EQ(s.Model().cells, before);  // nothing echoed
  }
}

// Only blanks are trimmed, so the leading tab stays. The byte 0x84 is a lower-case letter in code
// page 437 but lies outside a to z and is kept. Two backspaces take "abc" back to "a", and the z
// then makes "AZ".
TEST_F(ScreenTest, AskFileNameTrimsBlanksAndUpperCasesAToZOnly) {
  struct Case {
    std::string typed;
    std::string result;
  } cases[] = {
      {"  readme.txt  \r", "README.TXT"}, {"    \r", ""},       {"\r", ""}, {"\tab\r", "\tAB"},
      {"\x84x.txt\r", "\x84X.TXT"},       {"abc\b\bz\r", "AZ"},
  };
  for (const auto& c : cases) {
    TestConsole keys;
    Screen s(keys, trap);
    keys.TypeText(c.typed);
    s.Locate(9, 10);
    EXPECT_EQ(s.AskFileName(), c.result) << c.typed;
  }
}

TEST_F(ScreenTest, AskFileNameEchoesInTheCurrentColourAndStaysOnTheRow) {
  console.TypeText("ab\r");
  screen.SetColour(12, 1);
  screen.Locate(9, 40);
  screen.AskFileName();
  EXPECT_EQ(RowText(screen.Model(), 9, 40, 2), "ab");
  EXPECT_EQ(At(9, 41).fg, 12);
  EXPECT_EQ(At(9, 41).bg, 1);
  EXPECT_EQ(screen.Model().row, 9);
  // Enter does not move the cursor, so a caller can print straight after the typed name, as the
  // configuration menu does with "Cancelled".
  EXPECT_EQ(screen.Model().col, 42);
}

TEST_F(ScreenTest, PauseCountsTicks) {
  screen.Pause(1);
  EXPECT_EQ(console.Ticks(), 18u);
  screen.Pause(3);
  EXPECT_EQ(console.Ticks(), 18u + 55u);
}

TEST_F(ScreenTest, AKeyPressedDuringAPauseEndsItAndStaysBuffered) {
  console.TypeAt(5, "x");
  screen.Pause(3);
  EXPECT_EQ(console.Ticks(), 5u);
  EXPECT_EQ(screen.ReadKey(), "x");
}

// Only a key that arrives during the pause ends it. One typed earlier stays in the buffer through
// the full 18 ticks.
TEST_F(ScreenTest, AKeyAlreadyWaitingDoesNotShortenAPause) {
  console.Type("x");
  screen.Pause(1);
  EXPECT_EQ(console.Ticks(), 18u);
  EXPECT_EQ(screen.ReadKey(), "x");
}

// The opening text is 15 characters long, so the mark is in column 23 and the H in column 26. The
// marks take colour 31, which is 15 blinking, and the words take 12.
TEST_F(ScreenTest, HitAnyKeyPrintsThePromptAndConsumesTheKey) {
  console.Type("k");
  screen.Locate(22, 10);
  screen.HitAnyKey(Cp437("             » "), Cp437(" «"), 31, 12, 1, Screen::PromptEnd::NextLineHidden);
  EXPECT_EQ(RowText(screen.Model(), 22, 10, 30), Cp437("             »  Hit Any Key  «"));
  EXPECT_EQ(At(22, 23).fg, 31);
  EXPECT_EQ(At(22, 26).fg, 12);
  EXPECT_EQ(screen.Model().row, 23);
  EXPECT_FALSE(screen.Model().cursorVisible);
  EXPECT_EQ(console.Waiting(), 0u);
}

TEST_F(ScreenTest, DrawRuleIsSeventyNineSquares) {
  screen.Locate(4, 1);
  screen.DrawRule();
  EXPECT_EQ(RowText(screen.Model(), 4), std::string(79, '\xFE') + " ");
  EXPECT_EQ(At(4, 79).fg, 9);
  EXPECT_EQ(screen.Model().row, 5);
}

// The tab moves to column 9, where "c" goes. CR returns to column 1 and X replaces the a. LF goes
// down to column 2 of row 4, where d is printed, the backspace steps back and Y replaces it. The
// bell sounds and prints nothing.
TEST_F(ScreenTest, TeletypeObeysControlCharacters) {
  screen.Locate(3, 1);
  screen.Teletype("ab\tc\rX\nd\bY\a");
  EXPECT_EQ(RowText(screen.Model(), 3, 1, 10), "Xb      c ");
  EXPECT_EQ(RowText(screen.Model(), 4, 1, 3), " Y ");  // LF keeps the column
  EXPECT_EQ(console.bells, 1);
}

// Sequences are dropped, not obeyed: the "A" stays on its own row although a clear and a cursor
// home come before it. A sequence may be cut anywhere between two chunks, so Teletype has to
// remember its place from one call to the next. Some literals are split after \x1B because a
// following hex digit such as 7 would become part of the escape.
TEST_F(ScreenTest, TeletypeSkipsWholeEscapeSequences) {
  struct Case {
    std::vector<std::string> chunks;  // as the reads of the child's output deliver them
    const char* shown;
  } cases[] = {
      {{"\x1B[1;31mRED\x1B[0m ok"}, "RED ok"},
      {{"\x1B[2J\x1B[H\x1B[?25lA\x1B[K"}, "A"},
      {{"a\x1B"
        "7b\x1B"
        "8c\x1B=d"},
       "abcd"},
      {{"\x1B(Bx\x1B)0y"}, "xy"},  // a character set chosen, three bytes
      {{"one\x1B[3", "1mtwo\x1B", "[0m three\x1B", "Mfour"}, "onetwo threefour"},
      {{"\x1B\x1B[mz"}, "z"},
      // Code page 437 bytes after an ESC are text again.
      {{"\x1B\xC9\xCD"}, "\xC9\xCD"},
  };
  int row = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    screen.Locate(row, 1);
    for (const std::string& chunk : c.chunks) screen.Teletype(chunk);
    EXPECT_EQ(RowTrimmed(screen.Model(), row), c.shown);
    ++row;
  }
  // Control characters inside a sequence still act.
  screen.Locate(20, 5);
  // The CR comes in the middle of the sequence and moves the cursor from column 5 to column 1. The
  // sequence still runs on to its "m", so only the X is printed.
  screen.Teletype("\x1B[1\r;2mX");
  EXPECT_EQ(RowTrimmed(screen.Model(), 20), "X");
  EXPECT_EQ(At(20, 1).ch, 'X');
}

}  // namespace
}  // namespace vor
