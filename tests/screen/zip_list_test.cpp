#include "screen/zip_list.h"

#include <gtest/gtest.h>

#include "tests/support/expected_screen.h"
#include "tests/support/vor_rig.h"

namespace vor {
namespace {

using testing::Cp437;
using testing::RowText;
using testing::RowTrimmed;

// "Fnnn.ZIP" padded to 12, as the enumeration stores it.
std::string Name(int i) {
  std::string digits = std::to_string(i);
  return "F" + std::string(3 - digits.size(), '0') + digits + ".ZIP    ";
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> list(1001);
  for (int i = 1; i <= count; ++i) list[i] = Name(i);
  return list;
}

struct ZipListTest : ::testing::Test {
  testing::VorRig t;
  void Show(const std::string& search, int count) { Show(search, Names(count), static_cast<std::uint16_t>(count)); }
  void Show(const std::string& search, const std::vector<std::string>& list, std::uint16_t count) {
    t.console.Type("x");
    ShowZipList(t.screen, search, list, count);
  }
  std::string Row(int r) { return RowTrimmed(t.model(), r); }
};

TEST_F(ZipListTest, FiveNamesToARowBetweenTheRulesThenThePrompt) {
  const std::string closingRule = Cp437("┌") + std::string(77, '\xC4') + Cp437("┐");
  const std::string prompt = std::string(29, ' ') + Cp437("»  Hit Any Key  «");
  struct Case {
    int count;
    int ruleRow;  // the closing rule; an empty row and the prompt follow
  } cases[] = {{1, 6}, {5, 6}, {6, 7}, {10, 7}};
  for (const Case& c : cases) {
    Show("C:\\ZIPS\\*.ZIP", c.count);
    EXPECT_EQ(Row(4), Cp437("└") + std::string(77, '\xC4') + Cp437("┘")) << c.count;
    for (int i = 0; i < c.count; ++i) {
      const int row = 5 + i / 5;
      const int col = 2 + 14 * (i % 5);
      EXPECT_EQ(RowText(t.model(), row, col - 1, 14), " " + Name(i + 1) + " ")
          << c.count << " archives, name " << i + 1;
      EXPECT_EQ(t.At(row, col).fg, 15);
      EXPECT_EQ(t.At(row, col).bg, 0);
    }
    EXPECT_EQ(Row(c.ruleRow), closingRule) << c.count;
    EXPECT_EQ(t.At(c.ruleRow, 1).fg, 8);
    EXPECT_EQ(Row(c.ruleRow + 1), "") << c.count;
    EXPECT_EQ(Row(c.ruleRow + 2), prompt) << c.count;
    EXPECT_EQ(Row(c.ruleRow + 3), "") << c.count;
    // The line end after the prompt is the last output; the key is taken.
    EXPECT_EQ(t.model().row, c.ruleRow + 3);
    EXPECT_EQ(t.model().col, 1);
    EXPECT_FALSE(t.model().cursorVisible);
    EXPECT_EQ(t.console.Waiting(), 0u);
  }
}

TEST_F(ZipListTest, ThePromptBlinksAroundItsText) {
  Show("C:\\ZIPS\\*.ZIP", 1);
  // Row 8: 29 blanks and » in blinking white, the words in light red.
  for (int col : {1, 29, 30, 31, 45, 46}) {
    EXPECT_EQ(t.At(8, col).fg, 31) << col;
    EXPECT_EQ(t.At(8, col).bg, 0) << col;
  }
  for (int col : {32, 44}) EXPECT_EQ(t.At(8, col).fg, 12) << col;
  EXPECT_EQ(RowText(t.model(), 8, 32, 13), " Hit Any Key ");
}

TEST_F(ZipListTest, HeadingNamesTheDirectoryOfTheSearch) {
  struct Case {
    const char* search;
    const char* shown;
  } cases[] = {
      {"C:\\*.ZIP", "C:\\"},
      {"C:\\ZIPS\\*.ZIP", "C:\\ZIPS"},
      {"D:\\WORK\\UPLOADS\\*.ZIP", "D:\\WORK\\UPLOADS"},
  };
  for (const Case& c : cases) {
    Show(c.search, 1);
    const std::string dir = c.shown;
    const std::string want = "  Current Directory:  " + Cp437("░▒▓█") + " " + dir + " " + Cp437("█▓▒░");
    EXPECT_EQ(Row(2), want) << c.search;
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(3), "");
    // Label white on black, shading light blue on blue, directory light red on blue.
    EXPECT_EQ(t.At(2, 1).fg, 15);
    EXPECT_EQ(t.At(2, 1).bg, 0);
    EXPECT_EQ(t.At(2, 22).fg, 9);
    EXPECT_EQ(t.At(2, 22).bg, 1);
    EXPECT_EQ(t.At(2, 28).fg, 12);
    EXPECT_EQ(t.At(2, 28).bg, 1);
    const int after = 28 + static_cast<int>(dir.size());
    EXPECT_EQ(t.At(2, after).fg, 9);
    EXPECT_EQ(t.At(2, after + 5).bg, 1);
    EXPECT_EQ(t.At(2, after + 6).bg, 0);
  }
}

TEST_F(ZipListTest, ADirectoryTooLongForTheHeadingRowMovesWhole) {
  const std::string dir = "C:\\" + std::string(50, 'P') + "Q";  // 54 characters, 53 left
  Show(dir + "\\*.ZIP", 1);
  EXPECT_EQ(Row(2), "  Current Directory:  " + Cp437("░▒▓█"));
  EXPECT_EQ(RowText(t.model(), 3, 1, 54), dir);
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(RowText(t.model(), 6, 2, 8), "F001.ZIP");
}

TEST_F(ZipListTest, OnlyTheCountedSlotsAreShown) {
  std::vector<std::string> list = Names(10);
  Show("C:\\ZIPS\\*.ZIP", list, 3);
  EXPECT_EQ(RowText(t.model(), 5, 44, 12), std::string(12, ' '));
  EXPECT_EQ(Row(6), Cp437("┌") + std::string(77, '\xC4') + Cp437("┐"));
  // A count past the end of the table reads nothing beyond it.
  list.resize(3);  // slots 0 to 2
  Show("C:\\ZIPS\\*.ZIP", list, 9);
  EXPECT_EQ(RowText(t.model(), 5, 16, 12), Name(2));
  EXPECT_EQ(RowText(t.model(), 5, 30, 12), std::string(12, ' '));
}

TEST_F(ZipListTest, PastEightyArchivesTheListScrollsTheTopAway) {
  const std::string openingRule = Cp437("└") + std::string(77, '\xC4') + Cp437("┘");
  const std::string prompt = std::string(29, ' ') + Cp437("»  Hit Any Key  «");
  struct Case {
    int count;
    int headingRow;  // 0: scrolled away
    int promptRow;
  } cases[] = {{80, 2, 23}, {81, 1, 23}, {85, 1, 23}, {86, 0, 23}, {100, 0, 23}};
  for (const Case& c : cases) {
    Show("C:\\ZIPS\\*.ZIP", c.count);
    if (c.headingRow) {
      EXPECT_EQ(RowText(t.model(), c.headingRow, 3, 18), "Current Directory:") << c.count;
      EXPECT_EQ(Row(c.headingRow + 2), openingRule) << c.count;
    } else {
      EXPECT_NE(RowText(t.model(), 1, 3, 18), "Current Directory:") << c.count;
    }
    EXPECT_EQ(Row(c.promptRow), prompt) << c.count;
    EXPECT_EQ(Row(c.promptRow - 2), Cp437("┌") + std::string(77, '\xC4') + Cp437("┐"));
    // The last name ends the last row of names.
    EXPECT_EQ(RowText(t.model(), c.promptRow - 3, 2 + 14 * ((c.count - 1) % 5), 12), Name(c.count)) << c.count;
    EXPECT_EQ(Row(25), "");
  }
}

}  // namespace
}  // namespace vor
