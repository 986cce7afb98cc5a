/*
 * Paints the main screen with DrawMainScreen and compares it with stored screens or with single
 * cells. The settings and the directory text are the inputs; the tests change the settings in the
 * rig and then call Draw. Several tests depend on the order of painting, because a value too long
 * for its place is partly covered by what is painted after it. Later code fills in the live
 * fields, so the cursor and colour left behind are checked as well.
 */
#include "screen/main_screen.h"

#include <gtest/gtest.h>

#include "tests/support/expected_screen.h"
#include "tests/support/vor_rig.h"

namespace vor {
namespace {

using testing::Cp437;
using testing::DiffScreen;
using testing::LoadScreen;
using testing::RowText;
using testing::TypicalSettings;

// Values start in column 30 and the divider is in column 50, so the default length of 20 reads
// just the space between them.
struct MainScreenTest : ::testing::Test {
  testing::VorRig t;
  void Draw(const std::string& dir) { DrawMainScreen(t.screen, t.vor.state.settings, dir); }
  std::string Value(int row, int len = 20) { return RowText(t.model(), row, 30, len); }
};

TEST_F(MainScreenTest, TypicalSettingsPaintTheWholeScreenCellForCell) {
  t.vor.state.settings = TypicalSettings();
  Draw("C:\\ZIPS");
  EXPECT_EQ(DiffScreen(t.model(), LoadScreen("main_typical.screen")), "");
  // Left for the writers of the live fields: 15 on 1, hidden, after " Status: ".
  EXPECT_EQ(t.screen.Foreground(), 15);
  EXPECT_EQ(t.screen.Background(), 1);
  EXPECT_EQ(t.model().row, 22);
  EXPECT_EQ(t.model().col, 11);
  EXPECT_FALSE(t.model().cursorVisible);
  EXPECT_TRUE(t.NoErrors());
}

// The three scan options hold real answers here, and a comment file is named although AddComment
// is "No". This shows that the flag decides and not the text stored beside it.
TEST_F(MainScreenTest, ScanOffShowsNotApplicableWhateverTheScanOptionsHold) {
  Settings s;
  s.AddComment = "No";
  s.CommentFile = "COMMENT.TXT";
  s.UseScan = "No";
  s.SkipMemCheck = "Yes";
  s.ScanAll = "Yes";
  s.SkipReport = "No";
  s.AllowSound = "No";
  t.vor.state.settings = s;
  Draw("D:\\");
  EXPECT_EQ(DiffScreen(t.model(), LoadScreen("main_no_scan.screen")), "");
}

// Rows 12 and 14 show the opposite of their settings: SkipMemCheck and SkipReport give "No" only
// for exactly "Yes", so an empty string or "yes" shows "Yes". The other flags work the plain way,
// and "yes" in lower case counts as no. When UseScan is not "Yes", rows 12 to 14 show "N/A"
// whatever they hold.
TEST_F(MainScreenTest, EveryFlagIsAnExactComparisonWithYes) {
  struct Case {
    const char* what;
    std::string addComment, commentFile, sound, scan, skipMem, scanAll, skipReport;
    const char* rows[6];  // values of rows 9 to 14
  } cases[] = {
      {"empty and lower-case scan options",
       "Yes",
       "C.TXT",
       "yes",
       "Yes",
       "",
       "yes",
       "yes",
       {"C.TXT", "No", "Yes", "Yes", "No", "Yes"}},
      {"inverted options on",
       "yes",
       "C.TXT",
       "Yes",
       "Yes",
       "Yes",
       "Yes",
       "Yes",
       {"No", "Yes", "Yes", "No", "Yes", "No"}},
      {"scan in lower case", "Yes", "", "", "yes", "No", "Yes", "No", {"", "No", "No", "N/A", "N/A", "N/A"}},
      {"empty scan flag after the menu", "No", "", "No", "", "", "", "", {"No", "No", "No", "N/A", "N/A", "N/A"}},
  };
  for (const Case& c : cases) {
    // The values are matched by position and are all strings, so a wrong order would still
    // compile. Sound comes after the scan options here, unlike in Case.
    t.vor.state.settings =
        Settings{c.addComment, c.commentFile, c.scan, c.skipMem, c.scanAll, c.skipReport, c.sound, "Yes", ""};
    Draw("C:\\");
    for (int i = 0; i < 6; ++i) {
      // Padding to the full 20 columns catches the tail of a longer value from the case before.
      // The texts must not exceed 20 characters, or the unsigned subtraction wraps.
      const std::string want = std::string(c.rows[i]) + std::string(20 - strlen(c.rows[i]), ' ');
      EXPECT_EQ(Value(9 + i), want) << c.what << ", row " << 9 + i;
      for (size_t k = 0; k < strlen(c.rows[i]); ++k) {
        const Cell& cell = t.At(9 + i, 30 + static_cast<int>(k));
        EXPECT_EQ(cell.fg, 12) << c.what;
        EXPECT_EQ(cell.bg, 1) << c.what;
      }
    }
  }
}

// From column 30 there are 51 columns left, so 42 characters fit and end in column 71. That is
// also the last column of the count panel, which hides everything from column 52 on.
TEST_F(MainScreenTest, ALongCommentFileRunsPastTheDividerUnderTheCountPanel) {
  t.vor.state.settings = TypicalSettings();
  const std::string name = "C:\\COMMENTS\\FOR-THE-ARCHIVES\\SHAREWARE.TXT";  // 42 characters
  ASSERT_EQ(name.size(), 42u);
  t.vor.state.settings.CommentFile = name;
  Draw("C:\\ZIPS");
  // Columns 30 to 51 hold its first 22 characters, the divider included.
  EXPECT_EQ(RowText(t.model(), 9, 30, 22), name.substr(0, 22));
  EXPECT_EQ(t.At(9, 50).fg, 12);
  // The count panel, painted later, covers columns 52 to 71.
  EXPECT_EQ(RowText(t.model(), 9, 52, 20), "in current directory");
  EXPECT_EQ(t.At(9, 52).fg, 15);
  // Nothing of it reaches past column 71 or onto the next row.
  EXPECT_EQ(RowText(t.model(), 9, 72, 8), "        ");
  EXPECT_EQ(RowText(t.model(), 10, 1, 7), Cp437("█     ■"));
}

TEST_F(MainScreenTest, ACommentFileTooLongForItsRowStartsOnTheNextOne) {
  t.vor.state.settings = TypicalSettings();
  // Different first and last letters make both ends of the value easy to find after it has moved.
  std::string name(55, 'X');
  name[0] = 'A';
  name[54] = 'Z';
  t.vor.state.settings.CommentFile = name;
  Draw("C:\\ZIPS");
  // 51 columns were left on row 9: the value moved whole to row 10.
  EXPECT_EQ(Value(9), std::string(20, ' '));
  EXPECT_EQ(t.At(9, 50).ch, 0xBA);
  // Row 10 was then painted over it: label, value, "=> "; the rest shows.
  EXPECT_EQ(RowText(t.model(), 10, 1, 6), "AXXXXX");
  EXPECT_EQ(RowText(t.model(), 10, 7, 26), Cp437("■ Allow sound       =  Yes"));
  EXPECT_EQ(RowText(t.model(), 10, 33, 19), std::string(19, 'X'));
  // The 55 characters fill columns 1 to 55 of row 10. "=> " takes columns 52 to 54, which leaves
  // the final Z in column 55.
  EXPECT_EQ(RowText(t.model(), 10, 52, 4), "=> Z");
  EXPECT_EQ(t.At(10, 1).fg, 12);
  EXPECT_EQ(t.At(10, 55).fg, 12);
}

// The directory starts in column 24, which leaves 57 columns up to column 80. 57 characters just
// fit, and 58 are one too many.
TEST_F(MainScreenTest, DirectoryTextLongerThanFiftySevenMovesUnderTheRule) {
  struct Case {
    size_t length;
  } cases[] = {{57}, {58}};
  for (const Case& c : cases) {
    // "C:\" is three characters and the final E one, so `length - 4` D's give exactly the length
    // wanted.
    std::string dir = "C:\\" + std::string(c.length - 4, 'D') + "E";
    Draw(dir);
    if (c.length == 57) {
      // Fits exactly: the last character replaces the frame's side.
      EXPECT_EQ(RowText(t.model(), 6, 24, 57), dir);
      EXPECT_EQ(t.At(6, 80).fg, 14);
      EXPECT_EQ(t.At(7, 1).ch, 0xDB);
    } else {
      // Moved whole to row 7: the rule covers all but its first character.
      EXPECT_EQ(RowText(t.model(), 6, 23, 57), std::string(57, ' '));
      EXPECT_EQ(t.At(6, 80).ch, 0xDB);
      EXPECT_EQ(t.At(7, 1).ch, 'C');
      EXPECT_EQ(t.At(7, 1).fg, 14);
      EXPECT_EQ(t.At(7, 1).bg, 1);
      EXPECT_EQ(RowText(t.model(), 7, 2, 48), std::string(48, '\xCD'));
    }
  }
}

TEST_F(MainScreenTest, EveryRepaintStartsFromScratch) {
  t.vor.state.settings = TypicalSettings();
  Draw("C:\\ZIPS");
  // Live fields written by others...
  t.screen.Locate(ZipCountField);
  // The colour and the cursor are left changed as well, so the second Draw cannot pass by relying
  // on where the first one ended.
  t.screen.SetColour(12, 1);
  t.screen.PrintNumber(7);
  t.screen.Locate(CurrentFileField);
  t.screen.Print("SOMEFILE.ZIP");
  t.screen.Locate(StatusField);
  t.screen.Print("Awaiting Command");
  // ...are empty again after the next repaint.
  Draw("C:\\ZIPS");
  EXPECT_EQ(DiffScreen(t.model(), LoadScreen("main_typical.screen")), "");
}

}  // namespace
}  // namespace vor
