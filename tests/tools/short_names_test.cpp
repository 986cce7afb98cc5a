#include "tools/pkunzip/short_names.h"

#include <gtest/gtest.h>

#include "tools/pkunzip/entry_check.h"

namespace vor::tools {
namespace {

TEST(DosComponent, CutsAndCleansAsDosUnzippersDid) {
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "README.TXT"},       {"nullfile.proto", "NULLFILE.PRO"},
      {"Long File Name.doc", "LONG_FIL.DOC"}, {"setup.v2.exe", "SETUP_V2.EXE"},
      {".profile", "_PROFILE"},           {"a+b=c;d.t[x]", "A_B_C_D.T_X"},
      {"trailing.", "TRAILING"},          {"caf\xC3\xA9.txt", "CAF__.TXT"},
      {"Makefile", "MAKEFILE"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DosComponent(in), out) << in;
}

TEST(ShortNames, ClashingNamesGetDistinctOnesAndRepeatsTheSame) {
  ShortNames names;
  EXPECT_EQ(names.Map({"Long File One.exe"}, false), "LONG_FIL.EXE");
  EXPECT_EQ(names.Map({"Long File Two.exe"}, false), "LONG_F~1.EXE");
  EXPECT_EQ(names.Map({"long_fil.exe"}, false), "LONG_F~2.EXE");
  EXPECT_EQ(names.Map({"Long File One.exe"}, false), "LONG_FIL.EXE");
  // The directory of a later file entry is the same directory.
  EXPECT_EQ(names.Map({"My Docs"}, true), "MY_DOCS");
  EXPECT_EQ(names.Map({"My Docs", "a.txt"}, false), "MY_DOCS/A.TXT");
  EXPECT_EQ(names.Map({"my docs", "a.txt"}, false), "MY_DOC~1/A.TXT");
  // A file and a directory of one name are kept apart.
  EXPECT_EQ(names.Map({"my docs"}, false), "MY_DOC~2");
}

TEST(SplitEntryName, RefusesNamesThatLeaveTheTarget) {
  std::vector<std::string> parts;
  for (const char* bad : {"../x", "a/../../x", "/abs", "\\abs", "C:\\x", "c:x", "", "./"})
    EXPECT_TRUE(SplitEntryName(bad, parts).has_value()) << bad;
  EXPECT_FALSE(SplitEntryName("a\\b/./c", parts).has_value());
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(SplitEntryName("a..b/c", parts).has_value());
}

}  // namespace
}  // namespace vor::tools
