/*
 * Runs ConfigMenu on scripted keys and checks what it paints, the settings it leaves in memory,
 * the cursor at each key and the bytes of VOR.CFG. The keys are queued before the call, because
 * the menu runs to its end inside it. The question screen gives way to the summary before the call
 * returns, so the tests read it from the copy the console took at the pause between them,
 * atPause[0]. The summary is read from the final model. A key script has to follow the order of
 * the questions exactly, since one answer can add or drop later questions.
 */
#include "screen/config_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "control/settings_file.h"
#include "tests/support/expected_screen.h"
#include "tests/support/vor_rig.h"

namespace vor {
namespace {

using testing::Cp437;
using testing::Handlers;
using testing::RowText;
using testing::VorRig;

const std::string kQ1 = "[1] Add ZIP comments to processed files...............(Y/n)? ";
const std::string kQ2 = "[2] Use McAfee Associates' virus SCAN program.........(Y/n)? ";
const std::string kQa = "(a) Allow Memory Checking during SCAN   (Y/n)? ";
const std::string kQb = "(b) Scan all files including data files (Y/n)? ";
const std::string kQc = "(c) Generate Report on virus after SCAN (Y/n)? ";
const std::string kQ3 = "[3] Allow sound during file processing................(Y/n)? ";
const std::string kQ4 = "[4] Use default VOR.PRO for null file addition........(Y/n)? ";
const std::string kCommentName = "Enter the ZIP comment FILENAME.EXT > ";
const std::string kNullName = "Enter alternate null file FILENAME.EXT > ";
const std::string kSaved = "    * Configuration file saved *";
// The 26 blanks belong to the prompt. Printed from column 28, they put the left mark in column 54,
// the H in column 56 and the cursor in column 69 after the right mark.
const std::string kPrompt = Cp437("                          » Hit Any Key «");

// Reads columns 2 to 79, which leaves out the frame's sides in columns 1 and 80.
std::string Inside(const ScreenModel& m, int row) { return RowText(m, row, 2, 78); }
std::string Blank() { return std::string(78, ' '); }

// What a row of the frame holds: `text` from `col`, blanks elsewhere.
std::string FrameRow(int col, const std::string& text) {
  // Index 0 of the string is screen column 2, hence `col - 2`: a text for column 4 goes in at
  // index 2. The text must end by column 79, or the string grows past 78 characters and can match
  // no row.
  std::string row = Blank();
  row.replace(col - 2, text.size(), text);
  return row;
}

// Checks the parts that the question screen and the summary have in common, so it can be used on
// either.
void ExpectFrame(const ScreenModel& m) {
  EXPECT_EQ(RowText(m, 2, 7, 26), "  VOR - Marrowby   v2.0s  ");
  EXPECT_EQ(RowText(m, 6, 28, 21), " Configurations Menu ");
  EXPECT_EQ(m.At(6, 28).fg, 15);
  EXPECT_EQ(m.At(6, 28).bg, 0);
  EXPECT_EQ(RowText(m, 7, 2, 78), std::string(78, '\xC4'));
  EXPECT_EQ(m.At(7, 2).fg, 9);
  EXPECT_EQ(m.At(7, 2).bg, 1);
  EXPECT_EQ(m.At(12, 1).ch, 0xDB);
  EXPECT_EQ(m.At(12, 80).ch, 0xDB);
}

// The rows follow from the two flags. [2] is on row 10, or 11 when the comment file name takes row
// 9. [3] comes two rows after [2], or five when (a), (b) and (c) lie between. [4] is two rows
// below [3], and the alternate name is on the row after it. With both flags on this gives 11, 16,
// 18 and 19.
struct Layout {
  const char* name;
  std::string keys;  // the answers, up to the alternate null file name
  bool comment, scan;
  int r2, r3, r4, rAlt;  // rows; (a), (b), (c) follow [2] when scan
};

TEST(ConfigMenu, TheQuestionScreenInItsFourLayouts) {
  const std::vector<Layout> layouts = {
      {"No, No", "NNYNalt.pro\r", false, false, 10, 12, 14, 15},
      {"Yes, No", "Yc.txt\rNYNalt.pro\r", true, false, 11, 13, 15, 16},
      {"No, Yes", "NYYNYYNalt.pro\r", false, true, 10, 15, 17, 18},
      {"Yes, Yes", "Yc.txt\rYYNYYNalt.pro\r", true, true, 11, 16, 18, 19},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    VorRig rig{Handlers::Real};
    // The keys in `l.keys` are used up before the pause, so this N answers the confirmation on the
    // summary and no save question or prompt needs a key.
    rig.console.TypeText(l.keys + "N");  // not correct: the menu ends there
    ConfigMenu(rig.vor);
    ASSERT_EQ(rig.console.atPause.size(), 1u);
    const ScreenModel& m = rig.console.atPause[0];
    ExpectFrame(m);

    std::map<int, std::string> rows;
    rows[8] = FrameRow(4, kQ1 + (l.comment ? "Yes" : "No"));
    if (l.comment) rows[9] = FrameRow(8, kCommentName + "c.txt");
    rows[l.r2] = FrameRow(4, kQ2 + (l.scan ? "Yes" : "No"));
    if (l.scan) {
      rows[l.r2 + 1] = FrameRow(8, kQa + "Yes");
      rows[l.r2 + 2] = FrameRow(8, kQb + "No");
      rows[l.r2 + 3] = FrameRow(8, kQc + "Yes");
    }
    rows[l.r3] = FrameRow(4, kQ3 + "Yes");
    rows[l.r4] = FrameRow(4, kQ4 + "No");
    rows[l.rAlt] = FrameRow(8, kNullName + "alt.pro");
    // Asking count() first keeps operator[] from adding an empty string for a row with no entry.
    // Such a row must hold 78 blanks, so stray text between the questions fails too.
    for (int r = 8; r <= 22; ++r) EXPECT_EQ(Inside(m, r), rows.count(r) ? rows[r] : Blank()) << "row " << r;

    // Tag, question and answer each in their colours.
    EXPECT_EQ(m.At(l.r4, 4).fg, 14);
    EXPECT_EQ(m.At(l.r4, 8).fg, 15);
    EXPECT_EQ(m.At(l.r4, 4 + static_cast<int>(kQ4.size())).fg, 12);
    EXPECT_EQ(m.At(l.rAlt, 8).fg, 15);
    // The name question ends in "> ", so size() - 2 is the column of the ">", which has its own
    // colour.
    EXPECT_EQ(m.At(l.rAlt, 8 + static_cast<int>(kNullName.size()) - 2).fg, 14);
    EXPECT_EQ(m.At(l.rAlt, 8 + static_cast<int>(kNullName.size())).fg, 12);
    EXPECT_EQ(m.At(l.rAlt, 8).bg, 1);

    // The N at the confirmation leaves ConfigDone at "Not Done", yet the names typed are already
    // in the settings, in upper case.
    EXPECT_EQ(rig.vor.state.ConfigDone, "Not Done");
    EXPECT_EQ(rig.settings().AltNullFile, "ALT.PRO");
    EXPECT_EQ(rig.settings().CommentFile, l.comment ? "C.TXT" : "");
  }
}

struct SummaryCase {
  const char* name;
  std::string keys;
  Settings want;
  std::map<int, std::string> rows;  // inside the frame, rows 8 to 22
};

// Two of the scan settings are stored the other way round from their questions. In the second case
// N to (a) gives SkipMemCheck "Yes" and N to (c) gives SkipReport "Yes", while Y to (b) gives
// ScanAll "Yes". The summary turns them back and shows No, Yes, No. With the scan off the three
// are empty and have no rows, so [3] and [4] move up to rows 12 and 13.
TEST(ConfigMenu, SummaryRowsWithTheScanOffAndOn) {
  const std::string tail = "YN-";  // correct, do not save, a key
  const std::vector<SummaryCase> cases = {
      {"U = 0",
       "NNYY",
       {"No", "", "No", "", "", "", "Yes", "Yes", ""},
       {{10, FrameRow(4, "[1] Add comment text file to .ZIPs......... No")},
        {11, FrameRow(4, "[2] Use McAfee's SCAN during processing.... No")},
        {12, FrameRow(4, "[3] Allow sound during file processing..... Yes")},
        {13, FrameRow(4, "[4] Using default null file addition....... VOR.PRO")}}},
      {"U = 1",
       "Y  readme.txt  \rYNYNNNalt.pro\r",
       {"Yes", "README.TXT", "Yes", "Yes", "Yes", "Yes", "No", "No", "ALT.PRO"},
       {{10, FrameRow(4, "[1] Using this file for ZIP comments....... README.TXT")},
        {11, FrameRow(4, "[2] Use McAfee's SCAN during processing.... Yes")},
        {12, FrameRow(7, "(a) Allow Memory Checking............... No")},
        {13, FrameRow(7, "(b) Scan all files including data....... Yes")},
        {14, FrameRow(7, "(c) Generate report after SCAN.......... No")},
        {15, FrameRow(4, "[3] Allow sound during file processing..... No")},
        {16, FrameRow(4, "[4] Using alternate null file addition..... ALT.PRO")}}},
  };
  // Takes each case by value, because the rows common to both are added to its map below.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    VorRig rig{Handlers::Real};
    rig.console.TypeText(c.keys + tail);
    ConfigMenu(rig.vor);
    const ScreenModel& m = rig.model();
    ExpectFrame(m);
    c.rows[8] = FrameRow(3, " Current Settings: ");
    c.rows[19] = FrameRow(4, "Are all parameters correct... (Y/n)? Yes");
    c.rows[20] = FrameRow(4, "Save settings to disk........ (Y/n)? No");
    c.rows[22] = FrameRow(28, kPrompt);
    for (int r = 8; r <= 22; ++r) EXPECT_EQ(Inside(m, r), c.rows.count(r) ? c.rows[r] : Blank()) << "row " << r;
    EXPECT_EQ(m.At(8, 3).fg, 14);
    EXPECT_EQ(m.At(11, 4).fg, 15);
    EXPECT_EQ(m.At(11, 48).fg, 12);
    // Colour 28 is 12 plus 16, the blinking form of colour 12. Only the marks blink; the words are
    // in 15.
    EXPECT_EQ(m.At(22, 54).fg, 28);
    EXPECT_EQ(m.At(22, 56).fg, 15);
    // Comparing the file form of both settings covers all nine values in one check.
    EXPECT_EQ(SettingsFileBytes(rig.settings()), SettingsFileBytes(c.want));
    EXPECT_EQ(rig.vor.state.ConfigDone, "Done");
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "VOR.CFG"));
    // A key left over would mean that the menu asked fewer questions than the script answers.
    EXPECT_EQ(rig.console.Unread(), 0u);
  }
}

// The old names are set first to show that cancelling clears them instead of keeping them. The
// keys are Y and a bare Enter for [1], N, Y, then N with three blanks and Enter for [4]. Both
// answers are turned back: AddComment becomes "No" and UseDefaultNull "Yes".
TEST(ConfigMenu, AnEmptyFileNameCancelsEitherQuestion) {
  VorRig rig{Handlers::Real};
  rig.settings().CommentFile = "OLD.TXT";
  rig.settings().AltNullFile = "OLD.PRO";
  rig.console.TypeText("Y\rNYN   \rYN-");
  ConfigMenu(rig.vor);
  const ScreenModel& q = rig.console.atPause.at(0);
  EXPECT_EQ(Inside(q, 9), FrameRow(8, kCommentName + "Cancelled"));
  EXPECT_EQ(q.At(9, 8 + static_cast<int>(kCommentName.size())).fg, 12);
  // The blanks typed stay on the row; "Cancelled" follows them.
  EXPECT_EQ(Inside(q, 16), FrameRow(8, kNullName + "   Cancelled"));
  EXPECT_EQ(rig.settings().AddComment, "No");
  EXPECT_EQ(rig.settings().CommentFile, "");
  EXPECT_EQ(rig.settings().UseDefaultNull, "Yes");
  EXPECT_EQ(rig.settings().AltNullFile, "");
  EXPECT_EQ(Inside(rig.model(), 10), FrameRow(4, "[1] Add comment text file to .ZIPs......... No"));
  EXPECT_EQ(Inside(rig.model(), 13), FrameRow(4, "[4] Using default null file addition....... VOR.PRO"));
}

// The first Enter answers [1] and the one after the name ends it. The others answer [2], (a), (b),
// (c), [3], [4], the confirmation and the save, and "-" is the key for the prompt. Yes to (a) and
// (c) is stored as "No" in SkipMemCheck and SkipReport.
TEST(ConfigMenu, EnterAnswersYesToEveryQuestionAndSaves) {
  VorRig rig{Handlers::Real};
  rig.console.TypeText("\rnotes.txt\r\r\r\r\r\r\r\r\r-");
  ConfigMenu(rig.vor);
  const Settings want{"Yes", "NOTES.TXT", "Yes", "No", "Yes", "No", "Yes", "Yes", ""};
  EXPECT_EQ(SettingsFileBytes(rig.settings()), SettingsFileBytes(want));
  // Fixes the layout on disk: four quoted values, four more, then the alternate null file alone,
  // each line ending in CR LF. An empty name is still written as a pair of quotes.
  EXPECT_EQ(rig.dir.Read("VOR.CFG"),
            "\"Yes\",\"NOTES.TXT\",\"Yes\",\"No\"\r\n\"Yes\",\"No\",\"Yes\",\"Yes\"\r\n\"\"\r\n");
  EXPECT_EQ(Inside(rig.model(), 19), FrameRow(4, "Are all parameters correct... (Y/n)? Yes"));
  EXPECT_EQ(Inside(rig.model(), 20), FrameRow(4, "Save settings to disk........ (Y/n)? Yes" + kSaved));
  // The question starts in column 4 and is 37 characters long, so "Yes" fills columns 41 to 43.
  // Column 44 is the first of the blanks that lead the saved message.
  EXPECT_EQ(rig.model().At(20, 44).fg, 14);
  EXPECT_EQ(rig.vor.state.ConfigDone, "Done");
  EXPECT_EQ(rig.console.bells, 1);  // the confirmation's beep, sound or not
  EXPECT_TRUE(rig.errors.empty());
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "VOR.$$$"));
}

// The four answers are read before the pause starts. The "y" arrives at tick 5, ends the pause and
// stays in the buffer, where the confirmation finds it. The bell sounds with the confirmation, so
// its tick shows when the summary appeared.
TEST(ConfigMenu, AKeyTypedDuringTheOneSecondPauseAnswersTheConfirmation) {
  VorRig rig{Handlers::Real};
  rig.console.TypeText("NNNY");
  rig.console.TypeAt(5, "y");    // during the pause, which would end at 18
  rig.console.TypeAt(100, "n");  // the save question
  rig.console.TypeAt(200, "-");  // the prompt
  ConfigMenu(rig.vor);
  ASSERT_EQ(rig.console.bellTicks.size(), 1u);
  EXPECT_EQ(rig.console.bellTicks[0], 5u);  // the summary came at once
  EXPECT_EQ(Inside(rig.model(), 19), FrameRow(4, "Are all parameters correct... (Y/n)? Yes"));
  EXPECT_EQ(Inside(rig.model(), 20), FrameRow(4, "Save settings to disk........ (Y/n)? No"));
  EXPECT_EQ(rig.vor.state.ConfigDone, "Done");
}

TEST(ConfigMenu, TheOnePauseLastsEighteenTicks) {
  VorRig rig{Handlers::Real};
  rig.console.TypeText("NNNY");
  // Tick 40 is well after the pause, so this key cannot shorten it; as a "no" it also ends the
  // menu without further keys.
  rig.console.TypeAt(40, "n");
  ConfigMenu(rig.vor);
  EXPECT_EQ(rig.console.bellTicks, std::vector<std::uint64_t>{18});
}

// The first four keys answer [1] to [4] and the fifth, N, is the confirmation. The save question
// and the prompt are then never shown, so rows 20 and 22 stay blank and the old VOR.CFG is
// untouched.
TEST(ConfigMenu, NoToTheConfirmationEndsTheMenuAndKeepsTheAnswers) {
  VorRig rig{Handlers::Real};
  rig.dir.Write("VOR.CFG", "old");
  rig.console.TypeText("NNNYNYY");  // the last two keys are never read
  ConfigMenu(rig.vor);
  EXPECT_EQ(rig.vor.state.ConfigDone, "Not Done");
  EXPECT_EQ(rig.settings().AllowSound, "No");
  EXPECT_EQ(rig.console.Waiting(), 2u);
  EXPECT_EQ(Inside(rig.model(), 19), FrameRow(4, "Are all parameters correct... (Y/n)? No"));
  EXPECT_EQ(Inside(rig.model(), 20), Blank());
  EXPECT_EQ(Inside(rig.model(), 22), Blank());
  EXPECT_EQ(rig.dir.Read("VOR.CFG"), "old");
}

TEST(ConfigMenu, NoToTheSaveWritesNothingAndStillPrompts) {
  VorRig rig{Handlers::Real};
  rig.dir.Write("VOR.CFG", "old");
  rig.console.TypeText("NNNYYN-");
  ConfigMenu(rig.vor);
  EXPECT_EQ(rig.vor.state.ConfigDone, "Done");
  EXPECT_EQ(Inside(rig.model(), 22), FrameRow(28, kPrompt));
  EXPECT_EQ(rig.dir.Read("VOR.CFG"), "old");
}

TEST(ConfigMenu, TheCursorWaitsVisibleAtEachAnswerAndHiddenAtThePrompt) {
  VorRig rig{Handlers::Real};
  rig.console.TypeText("Yc\rNYNa\rYY-");
  ConfigMenu(rig.vor);
  struct Wait {
    int row, col;
    bool visible;
  };
  // One entry for each key read, in order. The columns are the start of a question plus its
  // length: 4 + 61 = 65 for the numbered ones, 8 + 37 = 45 and 8 + 41 = 49 for the two names. A
  // typed character moves the cursor on by one.
  const std::vector<Wait> want = {
      {8, 65, true},    // [1]
      {9, 45, true},    // the comment file name, after "> "
      {9, 46, true},    // its Enter, after the typed "c"
      {11, 65, true},   // [2]
      {13, 65, true},   // [3]
      {15, 65, true},   // [4]
      {16, 49, true},   // the alternate null file name
      {16, 50, true},   // its Enter
      {19, 41, true},   // correct?
      {20, 41, true},   // save?
      {22, 69, false},  // the prompt
  };
  ASSERT_EQ(rig.console.atKey.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const ScreenModel& m = rig.console.atKey[i];
    EXPECT_EQ(m.row, want[i].row) << "key " << i;
    EXPECT_EQ(m.col, want[i].col) << "key " << i;
    EXPECT_EQ(m.cursorVisible, want[i].visible) << "key " << i;
  }
}

// The value starts in column 48, which leaves 33 columns, so 34 characters are one too many. The
// whole name goes to row 11 from column 1, over the frame's side. The text of [2], printed from
// column 4, then covers all but "AAA".
TEST(ConfigMenu, ALongNameInTheSummaryStartsOnTheNextRow) {
  VorRig rig{Handlers::Real};
  const std::string name(34, 'A');
  rig.console.TypeText("Y" + name + "\rNNYYN-");
  ConfigMenu(rig.vor);
  EXPECT_EQ(RowText(rig.model(), 10, 4, 44), "[1] Using this file for ZIP comments....... ");
  EXPECT_EQ(RowText(rig.model(), 10, 48, 32), std::string(32, ' '));
  // Row 11 then overwrites all of it but the first three columns.
  EXPECT_EQ(RowText(rig.model(), 11, 1, 4), "AAA[");
}

}  // namespace
}  // namespace vor
