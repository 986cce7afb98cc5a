#include "dos/collect_zips.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>

#include "host/dos/dos_drives.h"
#include "host/dos/dos_names.h"
#include "host/dos/int21.h"
#include "screen/main_screen.h"
#include "tests/support/expected_screen.h"
#include "tests/support/scoped_drive.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vor_rig.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using testing::ChangeDir;
using testing::DiffScreen;
using testing::LoadScreen;
using testing::RowText;
using testing::TempDir;

std::string Padded(std::string name) { return name + std::string(12 - name.size(), ' '); }

// Drive C: is a fresh temporary directory holding ZIPS\, and the test
// runs in C:\ZIPS.
struct CollectZipsTest : ::testing::Test {
  TempDir tmp;
  fs::path zips = tmp.path() / "ZIPS";
  testing::VorRig t;
  testing::ScopedDrive driveC{'C', tmp.path()};
  std::unique_ptr<ChangeDir> in;
  std::vector<std::string>& list = t.vor.state.ZipList;
  std::uint16_t& count = t.vor.state.ZipCount;

  void SetUp() override {
    fs::create_directories(zips);
    in = std::make_unique<ChangeDir>(zips);
  }
  void TearDown() override { in.reset(); }
  void Make(const std::string& name) { tmp.Write("ZIPS/" + name, "PK\x05\x06" + std::string(18, '\0')); }
  // Collects from `dir`; false when the program ended instead.
  bool Collect(std::string& dir) {
    try {
      CollectZips(t.vor, dir, list, count);
      return true;
    } catch (const ProgramEnd& end) {
      ended = end.status;
      return false;
    }
  }
  std::vector<std::string> Listed() const {
    return {t.vor.state.ZipList.begin() + 1, t.vor.state.ZipList.begin() + 1 + t.vor.state.ZipCount};
  }
  int ended = -1;
};

TEST_F(CollectZipsTest, TakesEveryMatchWhateverItIsInSearchOrder) {
  Make("b.zip");
  Make("A.ZIP");
  Make("Long Archive Name.zip");
  Make("readme.txt");
  Make("notazip.zi");
  fs::create_directories(zips / "dir.zip");  // a directory named like an archive
  Make("ro.zip");
  fs::permissions(zips / "ro.zip", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::string dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  EXPECT_EQ(dir, "C:\\ZIPS\\*.ZIP");
  const std::string alias = host::ShortName("Long Archive Name.zip");
  std::vector<std::string> want = {Padded("A.ZIP"), Padded("B.ZIP"), Padded("DIR.ZIP"), Padded(alias),
                                   Padded("RO.ZIP")};
  std::sort(want.begin(), want.end());  // the host's order: DOS names in byte order
  EXPECT_EQ(Listed(), want);
  EXPECT_EQ(count, 5);
  for (const std::string& name : Listed()) EXPECT_EQ(name.size(), 12u);
}

TEST_F(CollectZipsTest, SearchTextHasOneBackslashAtARoot) {
  tmp.Write("TOP.ZIP");
  struct Case {
    const char* dir;
    const char* search;
    const char* first;
  } cases[] = {{"C:\\", "C:\\*.ZIP", "TOP.ZIP"}, {"C:\\ZIPS", "C:\\ZIPS\\*.ZIP", "ONE.ZIP"}};
  Make("one.zip");
  for (const Case& c : cases) {
    std::string dir = c.dir;
    ASSERT_TRUE(Collect(dir)) << c.dir;
    EXPECT_EQ(dir, c.search);
    EXPECT_EQ(count, 1) << c.dir;
    EXPECT_EQ(list[1], Padded(c.first));
  }
}

TEST_F(CollectZipsTest, ArmsErrorTrapFirst) {
  Make("A.ZIP");
  t.trap.Arm(Handler::ConfigMissingTrap);
  std::string dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  EXPECT_EQ(t.trap.Armed(), Handler::ErrorTrap);
}

TEST_F(CollectZipsTest, EachCallDescribesTheDirectoryAsItIsNow) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) Make(name);
  std::string dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  const std::vector<std::string> first = Listed();
  dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  EXPECT_EQ(Listed(), first);
  fs::remove(zips / "A.ZIP");
  dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  EXPECT_EQ(Listed(), (std::vector<std::string>{Padded("B.ZIP"), Padded("C.ZIP")}));
  // The slot above the count keeps what the earlier call put there.
  EXPECT_EQ(list[3], Padded("C.ZIP"));
}

TEST_F(CollectZipsTest, TheTableGrowsPastAThousandAndEveryArchiveIsListed) {
  for (int i = 0; i < 1005; ++i) Make("Z" + std::to_string(10000 + i) + ".ZIP");
  std::string dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  ASSERT_EQ(count, 1005);
  ASSERT_GE(list.size(), 1006u);
  for (int i = 0; i < 1005; ++i) EXPECT_EQ(list[1 + i], Padded("Z" + std::to_string(10000 + i) + ".ZIP"));
  // A smaller directory later uses the same table.
  for (int i = 5; i < 1005; ++i) fs::remove(zips / ("Z" + std::to_string(10000 + i) + ".ZIP"));
  dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  EXPECT_EQ(count, 5);
}

TEST_F(CollectZipsTest, TheCountStopsAtTheLargestSixteenBitNumber) {
  // Empty files will do: only the names count here.
  for (int i = 0; i < 65540; ++i) std::ofstream(zips / ("Z" + std::to_string(1000000 + i) + ".ZIP"));
  std::string dir = "C:\\ZIPS";
  ASSERT_TRUE(Collect(dir));
  EXPECT_EQ(count, 65535);
  EXPECT_EQ(list[65535], Padded("Z1065534.ZIP"));

  // The search that stopped early goes with it: twenty more lists leave
  // no snapshot behind, and the memory in use stays where it was.
  const std::size_t live = host::LiveSearches();
  const std::size_t inUse = mallinfo2().uordblks;
  for (int cycle = 0; cycle < 20; ++cycle) {
    dir = "C:\\ZIPS";
    ASSERT_TRUE(Collect(dir));
    ASSERT_EQ(host::LiveSearches(), live) << "cycle " << cycle;
  }
  // Each snapshot left behind would be about 5 MB; the one kept listing of
  // the directory is less.
  EXPECT_LT(mallinfo2().uordblks, inUse + (16u << 20));
}

TEST_F(CollectZipsTest, RefreshShowsTheCountOfSevenInItsField) {
  for (int i = 1; i <= 7; ++i) Make("A" + std::to_string(i) + ".ZIP");
  t.vor.state.settings = testing::TypicalSettings();
  t.vor.state.WorkDir = "C:\\ZIPS";
  // As the command loop refreshes: repaint, enumerate, the count.
  DrawMainScreen(t.screen, t.vor.state.settings, t.vor.state.WorkDir);
  CollectZips(t.vor, t.vor.state.WorkDir, list, count);
  t.screen.Locate(ZipCountField, CursorShow::Hidden);
  t.screen.SetColour(12, 1);
  t.screen.PrintNumber(count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(t.vor.state.WorkDir, "C:\\ZIPS\\*.ZIP");
  EXPECT_EQ(RowText(t.model(), 10, 52, 7), "=>  7  ");
  for (int col = 55; col <= 57; ++col) {
    EXPECT_EQ(t.At(10, col).fg, 12) << col;
    EXPECT_EQ(t.At(10, col).bg, 1) << col;
  }
}

struct NoZipsTest : CollectZipsTest {
  void SetUp() override {
    CollectZipsTest::SetUp();
    t.vor.state.settings = testing::TypicalSettings();
    t.vor.state.settings.AllowSound = "No";
    Make("readme.txt");
    tmp.Write("ZIPS/VOR.PRO");
    t.vor.state.NullFile = "VOR.PRO";
    DrawMainScreen(t.screen, t.vor.state.settings, "C:\\ZIPS");
    t.console.Type("x");
  }
};

TEST_F(NoZipsTest, EndsWithTheMessageTwoBeepsAndExitStatusZero) {
  std::string dir = "C:\\ZIPS";
  EXPECT_FALSE(Collect(dir));
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(DiffScreen(t.model(), LoadScreen("no_zips_ending.screen")), "");
  EXPECT_EQ(t.console.bells, 2);  // though sound is off
  EXPECT_EQ(t.console.Waiting(), 0u);
  EXPECT_FALSE(fs::exists(zips / "VOR.PRO"));
  EXPECT_TRUE(fs::exists(zips / "readme.txt"));
  EXPECT_EQ(t.trap.Armed(), Handler::KillTrap);
  EXPECT_TRUE(t.NoErrors());
  // Four line ends in 7 on 0 after the prompt, below it.
  EXPECT_EQ(t.screen.Foreground(), 7);
  EXPECT_EQ(t.screen.Background(), 0);
  EXPECT_EQ(t.model().row, 24);
  EXPECT_EQ(t.model().col, 1);
}

TEST_F(NoZipsTest, DeletesTheNullFileThisRunMadeNotTheOneTheSettingsNameNow) {
  // The configuration menu switched to another null file after start-up.
  t.vor.state.settings.UseDefaultNull = "No";
  t.vor.state.settings.AltNullFile = "KEEPME.PRO";
  tmp.Write("ZIPS/KEEPME.PRO", "the user's own file");
  std::string dir = "C:\\ZIPS";
  EXPECT_FALSE(Collect(dir));
  EXPECT_FALSE(fs::exists(zips / "VOR.PRO"));
  EXPECT_EQ(tmp.Read("ZIPS/KEEPME.PRO"), "the user's own file");
}

TEST_F(NoZipsTest, ANullFileAlreadyGoneIsPassedOverInSilence) {
  fs::remove(zips / "VOR.PRO");
  std::string dir = "C:\\ZIPS";
  EXPECT_FALSE(Collect(dir));
  EXPECT_EQ(ended, 0);
  // The failed deletion went to KillTrap, which shows nothing.
  EXPECT_EQ(t.kills.size(), 1u);
  EXPECT_TRUE(t.errors.empty());
  EXPECT_TRUE(t.trapCodes.empty());
  EXPECT_EQ(DiffScreen(t.model(), LoadScreen("no_zips_ending.screen")), "");
}

TEST_F(NoZipsTest, AMissingDirectoryEndsTheSameWay) {
  std::string dir = "C:\\NOWHERE";
  EXPECT_FALSE(Collect(dir));
  EXPECT_EQ(dir, "C:\\NOWHERE\\*.ZIP");
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(fs::exists(zips / "VOR.PRO"));
}

}  // namespace
}  // namespace vor
