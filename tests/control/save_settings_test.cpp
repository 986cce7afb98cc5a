#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "control/load_settings.h"
#include "control/settings_file.h"
#include "screen/config_menu.h"
#include "tests/control/vor_rig.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using testing::InChild;
using testing::RowText;
using testing::VorRig;

const std::string kOld = "\"Yes\",\"OLD.TXT\",\"No\",\"\"\r\n\"\",\"\",\"No\",\"Yes\"\r\n\"\"\r\n";

TEST(SaveSettings, ReplacesTheOldFileWholeAndLeavesNothingBeside) {
  VorRig rig;
  rig.dir.Write("VOR.CFG", kOld + std::string(500, 'x'));
  rig.settings() = Settings{"No", "", "No", "", "", "", "Yes", "Yes", ""};
  SaveSettings(rig.vor);
  EXPECT_EQ(rig.dir.Read("VOR.CFG"), SettingsFileBytes(rig.settings()));
  EXPECT_TRUE(rig.boxes.empty());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(rig.dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"VOR.CFG"});
}

// The menu under the error trap, saving where the save must fail: the
// child reports what it saw as bits of its exit status.
int MenuSaveInChild(VorRig& rig, int wantCode, bool asNobody, long sizeLimit) {
  rig.console.TypeText("NNYYYY--");  // a key for the error box, one for the prompt
  return InChild(
      [&] {
        ConfigMenu(rig.vor);
        int bad = 0;
        if (rig.boxes != std::vector<int>{wantCode}) bad |= 1;
        if (RowText(rig.model(), 20, 4, 40) != "Save settings to disk........ (Y/n)? Yes") bad |= 2;
        if (rig.Shows("Configuration file saved")) bad |= 4;
        if (!rig.Shows("* * * * ERROR! * * * *")) bad |= 64;
        if (rig.vor.state.ConfigDone != "Done") bad |= 8;
        if (RowText(rig.model(), 22, 54, 15) != "\xAF Hit Any Key \xAE") bad |= 16;
        if (rig.console.Unread() != 0) bad |= 32;
        return bad;
      },
      asNobody, sizeLimit);
}

TEST(SaveSettings, AFullDiskShowsOneBoxKeepsTheOldFileAndIsNotCalledSaved) {
  VorRig rig;
  rig.dir.Write("VOR.CFG", kOld);
  EXPECT_EQ(MenuSaveInChild(rig, 61, false, 24), 0);
  EXPECT_EQ(rig.dir.Read("VOR.CFG"), kOld);
  EXPECT_FALSE(fs::exists(rig.dir.path() / "VOR.$$$"));
}

TEST(SaveSettings, AWriteProtectedDirectoryShowsOneBoxAndKeepsTheOldFile) {
  VorRig rig;
  rig.dir.Write("VOR.CFG", kOld);
  fs::permissions(rig.dir.path(), fs::perms(0555));
  EXPECT_EQ(MenuSaveInChild(rig, 75, true, -1), 0);
  fs::permissions(rig.dir.path(), fs::perms(0755));
  EXPECT_EQ(rig.dir.Read("VOR.CFG"), kOld);
  EXPECT_FALSE(fs::exists(rig.dir.path() / "VOR.$$$"));
}

TEST(SaveSettings, TheSavedFileIsReadBackAtTheNextStart) {
  VorRig first;
  first.console.TypeText("Yreadme.txt\rYNYNNNalt.pro\rYY-");
  ConfigMenu(first.vor);
  const Settings entered = first.settings();

  VorRig next;
  fs::copy_file(first.dir.path() / "VOR.CFG", next.dir.path() / "VOR.CFG");
  LoadSettings(next.vor);
  EXPECT_TRUE(next.trapCodes.empty());
  EXPECT_EQ(SettingsFileBytes(next.settings()), SettingsFileBytes(entered));
  EXPECT_EQ(next.vor.state.NullFile, "ALT.PRO");
}

}  // namespace
}  // namespace vor
