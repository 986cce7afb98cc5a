#include "tools/pkunzip/short_names.h"

#include <gtest/gtest.h>

#include "tools/pkunzip/entry_check.h"

namespace vor::tools {
namespace {

TEST(DosComponent, CutsAndCleansAsDosUnzippersDid) {
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "README.TXT"},     {"nullfile.proto", "NULLFILE.PRO"}, {"Long File Name.doc", "LONG_FIL.DOC"},
      {"setup.v2.exe", "SETUP_V2.EXE"}, {".profile", "_PROFILE"},           {"a+b=c;d.t[x]", "A_B_C_D.T_X"},
      {"trailing.", "TRAILING"},        {"caf\xC3\xA9.txt", "CAF__.TXT"},   {"Makefile", "MAKEFILE"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DosComponent(in), out) << in;
}

TEST(ShortNames, ClashingNamesGetDistinctOnes) {
  ShortNames names;
  EXPECT_EQ(names.Map({"Long File One.exe"}, false), "LONG_FIL.EXE");
  EXPECT_EQ(names.Map({"Long File Two.exe"}, false), "LONG_F~1.EXE");
  EXPECT_EQ(names.Map({"long_fil.exe"}, false), "LONG_F~2.EXE");
  // A file entry that repeats an earlier one's name is another file.
  EXPECT_EQ(names.Map({"Long File One.exe"}, false), "LONG_F~3.EXE");
  // The directory of a later file entry is the same directory.
  EXPECT_EQ(names.Map({"My Docs"}, true), "MY_DOCS");
  EXPECT_EQ(names.Map({"My Docs", "a.txt"}, false), "MY_DOCS/A.TXT");
  EXPECT_EQ(names.Map({"my docs", "a.txt"}, false), "MY_DOC~1/A.TXT");
  // A file and a directory of one name are kept apart.
  EXPECT_EQ(names.Map({"my docs"}, false), "MY_DOC~2");
  // A directory named again is the same directory.
  EXPECT_EQ(names.Map({"My Docs"}, true), "MY_DOCS");
}

TEST(ShortNames, NumbersPastTenAndHundredShortenTheBasis) {
  ShortNames names;
  std::vector<std::string> got;
  for (int i = 0; i <= 100; ++i) got.push_back(names.Map({"dir", "Long Name " + std::to_string(i) + ".txt"}, false));
  EXPECT_EQ(got[0], "DIR/LONG_NAM.TXT");
  EXPECT_EQ(got[9], "DIR/LONG_N~9.TXT");
  EXPECT_EQ(got[10], "DIR/LONG_~10.TXT");
  EXPECT_EQ(got[100], "DIR/LONG~100.TXT");
  // A name that looks numbered already is numbered again, not given twice.
  EXPECT_EQ(names.Map({"dir", "long_~11.txt"}, false), "DIR/LONG_~~1.TXT");
  EXPECT_EQ(names.Map({"dir", "Long Name 101.txt"}, false), "DIR/LONG~101.TXT");
  EXPECT_EQ(names.Map({"other", "long_~11.txt"}, false), "OTHER/LONG_~11.TXT");
  // Clashes of different names whose cut bases agree share one numbering.
  EXPECT_EQ(names.Map({"setup0011.exe"}, false), "SETUP001.EXE");
  EXPECT_EQ(names.Map({"setup0012.exe"}, false), "SETUP0~1.EXE");
  EXPECT_EQ(names.Map({"setup0021.exe"}, false), "SETUP002.EXE");
  EXPECT_EQ(names.Map({"setup0022.exe"}, false), "SETUP0~2.EXE");
  EXPECT_EQ(names.Map({"setup0~3.exe"}, false), "SETUP0~3.EXE");
  EXPECT_EQ(names.Map({"setup0013.exe"}, false), "SETUP0~4.EXE");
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
