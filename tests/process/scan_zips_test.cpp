#include <gtest/gtest.h>

#include "process/passes.h"
#include "tests/process/tree_fixture.h"

namespace vor {
namespace {

using testing::RowTrimmed;
using testing::TreeTest;
using testing::Zips;

// PKUNZIP is played by the runner: it lays out one file under the target
// directory, and SCAN prints a line into the log.
struct ScanZipsTest : TreeTest {
  std::string top;  // the host path of TempPath below C:\ .
  ScanZipsTest() {
    vor.state.settings.SkipReport = "Yes";
    runner.onStart = [this](const std::string& tail) {
      if (tail.rfind("/C PKUNZIP", 0) == 0) drive.Write(top + "/FILE.COM", "x");
      if (tail.rfind("/C SCAN", 0) == 0) screen.Teletype("  Scanned.\r\n");
    };
  }
  std::string Row(int r) const { return RowTrimmed(screen.Model(), r); }
};

TEST_F(ScanZipsTest, ExtractsScansAndClearsAwayEachArchiveInTurnOnTheLog) {
  WorkIn("WORK");
  top = "WORK/VRO-DIR";
  vor.state.settings.AllowSound = "Yes";
  console.Type("k");
  ScanZips(vor, "C:\\WORK", Zips({"A.ZIP", "BB.ZIP"}), 2);

  EXPECT_EQ(vor.state.TempPath, "C:\\WORK\\VRO-DIR");
  EXPECT_EQ(runner.tails, (std::vector<std::string>{
                              "/C PKUNZIP -dq A.ZIP C:\\WORK\\VRO-DIR > NUL",
                              "/C SCAN C:\\WORK\\VRO-DIR /NOPAUSE",
                              "/C PKUNZIP -dq BB.ZIP C:\\WORK\\VRO-DIR > NUL",
                              "/C SCAN C:\\WORK\\VRO-DIR /NOPAUSE",
                          }));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(Exists("WORK/VRO-DIR"));
  EXPECT_EQ(console.bells, 2);
  EXPECT_EQ(console.Waiting(), 0u);  // the final key was taken
}

TEST_F(ScanZipsTest, TheLogOfOneArchive) {
  WorkIn("WORK");
  top = "WORK/VRO-DIR";
  console.Type("k");
  ScanZips(vor, "C:\\WORK", Zips({"A.ZIP"}), 1);

  const std::string rule(79, '\xFE');
  const std::vector<std::string> log = {
      "Performing virus SCAN on 1 .ZIP files.....",
      "",
      "",
      rule,
      "UNZIP'ing & SCANning: A.ZIP",
      rule,
      "",
      "  Scanned.",
      "",
      "",
      rule,
      "                            Virus SCAN completed!",
      rule,
      "",
      "                               \xAF Hit Any Key \xAE",
  };
  for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(Row(6 + static_cast<int>(i)), log[i]) << "row " << 6 + i;

  // The heading and the name line in their colours.
  EXPECT_EQ(At(6, 1).fg, 15);
  EXPECT_EQ(At(6, 24).fg, 15);
  EXPECT_EQ(At(6, 25).fg, 12);
  EXPECT_EQ(At(6, 26).fg, 12);
  EXPECT_EQ(At(6, 28).fg, 15);
  EXPECT_EQ(At(9, 1).fg, 9);
  EXPECT_EQ(At(10, 1).fg, 28);
  EXPECT_EQ(At(10, 23).fg, 15);
  EXPECT_EQ(At(17, 29).fg, 12);
  EXPECT_EQ(At(20, 32).fg, 28);
  EXPECT_EQ(At(20, 34).fg, 15);
  EXPECT_EQ(At(20, 46).fg, 28);
  for (int r = 6; r <= 20; ++r) EXPECT_EQ(At(r, 1).bg, 0) << r;
  EXPECT_EQ(console.bells, 0);
}

TEST_F(ScanZipsTest, AtARootTempPathHasOneBackslash) {
  WorkIn(".");
  top = "VRO-DIR";
  console.Type("k");
  ScanZips(vor, "C:\\", Zips({"A.ZIP"}), 1);
  EXPECT_EQ(vor.state.TempPath, "C:\\VRO-DIR");
  EXPECT_EQ(runner.tails, (std::vector<std::string>{"/C PKUNZIP -dq A.ZIP C:\\VRO-DIR > NUL",
                                                    "/C SCAN C:\\VRO-DIR /NOPAUSE"}));
  EXPECT_FALSE(Exists("VRO-DIR"));
}

TEST_F(ScanZipsTest, AFailedExtractionLeavesOnlyTheHeadingLines) {
  WorkIn("WORK");
  runner.onStart = nullptr;  // PKUNZIP extracts nothing
  console.Type("k");
  ScanZips(vor, "C:\\WORK", Zips({"BAD.ZIP"}), 1);
  EXPECT_EQ(runner.tails, std::vector<std::string>{"/C PKUNZIP -dq BAD.ZIP C:\\WORK\\VRO-DIR > NUL"});
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Row(13), "");
  EXPECT_EQ(Row(14), "");
  EXPECT_EQ(Row(15), std::string(79, '\xFE'));
}

}  // namespace
}  // namespace vor
