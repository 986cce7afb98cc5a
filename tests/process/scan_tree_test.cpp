#include <gtest/gtest.h>
#include <sys/stat.h>

#include "control/err_msg.h"
#include "process/passes.h"
#include "tests/process/tree_fixture.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using testing::TreeTest;

struct ScanTreeTest : TreeTest {};

TEST_F(ScanTreeTest, ScansEachDirectoryAfterItsSubdirectoriesThenClearsItAway) {
  WorkIn("WORK");
  ExampleTree("WORK/VRO-DIR");
  AllOptionsOn();
  // What is still on disk when each SCAN starts.
  std::vector<std::string> seen;
  runner.onStart = [&](const std::string&) {
    std::string s;
    for (const char* p : {"VRO-DIR/README.TXT", "VRO-DIR/A/A.TXT", "VRO-DIR/A/X", "VRO-DIR/B"})
      s += Exists(std::string("WORK/") + p) ? "1" : "0";
    seen.push_back(s);
  };

  ScanTree(vor, "C:\\WORK\\VRO-DIR");

  const std::string options = " /NOPAUSE /A  /NOMEM  /REPORT C:\\WORK\\VIRUS.RPT";
  EXPECT_EQ(runner.tails, (std::vector<std::string>{
                              "/C SCAN C:\\WORK\\VRO-DIR\\A\\X" + options,
                              "/C SCAN C:\\WORK\\VRO-DIR\\A" + options,
                              "/C SCAN C:\\WORK\\VRO-DIR\\B" + options,
                              "/C SCAN C:\\WORK\\VRO-DIR" + options,
                          }));
  EXPECT_EQ(seen, (std::vector<std::string>{"1111", "1101", "1001", "1000"}));
  // X and B held no files: one "File not found!" box each.
  EXPECT_EQ(errors, (std::vector<int>{53, 53}));
  EXPECT_STREQ(ErrMsg[53], "   File not found!");
  EXPECT_FALSE(Exists("WORK/VRO-DIR"));
  EXPECT_TRUE(Exists("WORK"));
}

TEST_F(ScanTreeTest, AtARootNeitherThePathNorTheReportDoublesTheBackslash) {
  WorkIn(".");
  ExampleTree("VRO-DIR");
  AllOptionsOn();
  ScanTree(vor, "C:\\VRO-DIR");
  const std::string options = " /NOPAUSE /A  /NOMEM  /REPORT C:\\VIRUS.RPT";
  EXPECT_EQ(runner.tails, (std::vector<std::string>{
                              "/C SCAN C:\\VRO-DIR\\A\\X" + options,
                              "/C SCAN C:\\VRO-DIR\\A" + options,
                              "/C SCAN C:\\VRO-DIR\\B" + options,
                              "/C SCAN C:\\VRO-DIR" + options,
                          }));
  EXPECT_EQ(errors, (std::vector<int>{53, 53}));
  EXPECT_FALSE(Exists("VRO-DIR"));
}

TEST_F(ScanTreeTest, TheOptionsAreJoinedAsTheyStand) {
  struct Case {
    const char* scanAll;
    const char* skipMemCheck;
    const char* skipReport;
    const char* options;
  } cases[] = {
      {"No", "No", "Yes", " /NOPAUSE"},
      {"Yes", "No", "Yes", " /NOPAUSE /A "},
      {"No", "Yes", "Yes", " /NOPAUSE /NOMEM "},
      {"Yes", "Yes", "Yes", " /NOPAUSE /A  /NOMEM "},
      {"", "", "No", " /NOPAUSE /REPORT C:\\WORK\\VIRUS.RPT"},
      {"Yes", "", "No", " /NOPAUSE /A  /REPORT C:\\WORK\\VIRUS.RPT"},
      // Only the exact texts switch an option on.
      {"yes", "YES", "no", " /NOPAUSE"},
      {"", "", "", " /NOPAUSE"},
  };
  WorkIn("WORK");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    runner.tails.clear();
    // Files only: one SCAN, of the top directory, and no error.
    drive.Write("WORK/VRO-DIR/PROG.EXE", "x");
    drive.Write("WORK/VRO-DIR/DATA.TXT", "y");
    vor.state.settings.ScanAll = c.scanAll;
    vor.state.settings.SkipMemCheck = c.skipMemCheck;
    vor.state.settings.SkipReport = c.skipReport;
    ScanTree(vor, "C:\\WORK\\VRO-DIR");
    EXPECT_EQ(runner.tails, std::vector<std::string>{std::string("/C SCAN C:\\WORK\\VRO-DIR") + c.options});
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(Exists("WORK/VRO-DIR"));
  }
}

TEST_F(ScanTreeTest, AReadOnlyFileStaysWithItsDirectoriesAndIsWalkedAgainNextTime) {
  WorkIn("WORK");
  drive.Write("WORK/VRO-DIR/README.TXT", "r");
  drive.Write("WORK/VRO-DIR/A/A.TXT", "a");
  const fs::path locked = drive.Write("WORK/VRO-DIR/A/LOCKED.TXT", "l");
  drive.Write("WORK/VRO-DIR/A/ZZ.TXT", "z");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);

  ScanTree(vor, "C:\\WORK\\VRO-DIR");
  EXPECT_EQ(runner.tails,
            (std::vector<std::string>{"/C SCAN C:\\WORK\\VRO-DIR\\A /NOPAUSE", "/C SCAN C:\\WORK\\VRO-DIR /NOPAUSE"}));
  // The deletion stops at the read-only file; A and the top stay.
  EXPECT_EQ(errors, (std::vector<int>{75, 75, 75}));
  EXPECT_FALSE(Exists("WORK/VRO-DIR/A/A.TXT"));
  EXPECT_TRUE(Exists("WORK/VRO-DIR/A/LOCKED.TXT"));
  EXPECT_TRUE(Exists("WORK/VRO-DIR/A/ZZ.TXT"));
  EXPECT_FALSE(Exists("WORK/VRO-DIR/README.TXT"));

  // The next archive is extracted over what stayed, and all of it is
  // walked and scanned again.
  runner.tails.clear();
  errors.clear();
  drive.Write("WORK/VRO-DIR/NEXT.TXT", "n");
  ScanTree(vor, "C:\\WORK\\VRO-DIR");
  EXPECT_EQ(runner.tails,
            (std::vector<std::string>{"/C SCAN C:\\WORK\\VRO-DIR\\A /NOPAUSE", "/C SCAN C:\\WORK\\VRO-DIR /NOPAUSE"}));
  EXPECT_EQ(errors, (std::vector<int>{75, 75, 75}));
  EXPECT_FALSE(Exists("WORK/VRO-DIR/NEXT.TXT"));
  EXPECT_TRUE(Exists("WORK/VRO-DIR/A/LOCKED.TXT"));
}

TEST_F(ScanTreeTest, NothingExtractedNothingDone) {
  WorkIn("WORK");
  ScanTree(vor, "C:\\WORK\\VRO-DIR");
  EXPECT_TRUE(runner.tails.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(ScanTreeTest, ARefusedScanStillClearsTheDirectoryAway) {
  WorkIn("WORK");
  drive.Write("WORK/VRO-DIR/A/A.TXT", "a");
  runner.raise = 5;  // no interpreter
  ScanTree(vor, "C:\\WORK\\VRO-DIR");
  EXPECT_EQ(runner.tails.size(), 2u);
  EXPECT_EQ(errors, (std::vector<int>{5, 5, 53}));
  EXPECT_FALSE(Exists("WORK/VRO-DIR"));
}

}  // namespace
}  // namespace vor
