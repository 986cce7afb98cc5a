/*
 * Checks how the text of a command line is split into words, an input name, an output name and an
 * append flag, and which names count as the null device. A bad line gives an empty optional, while
 * an empty line is good and has no words. The tests work on literal text alone and start no
 * program.
 */
#include "host/command/command_line.h"

#include <gtest/gtest.h>

namespace vor::command {
namespace {

using Words = std::vector<std::string>;

TEST(ParseCommandLine, SplitsAtRunsOfBlanksAndTakesRedirectionsWithOrWithoutABlank) {
  struct Case {
    const char* text;
    Words words;
    std::optional<std::string> input, output;
    bool append;
  };
  const Case cases[] = {
      {"PKZIP  -!a   A.ZIP VOR.PRO > NUL", {"PKZIP", "-!a", "A.ZIP", "VOR.PRO"}, {}, "NUL", false},
      {"  PKZIP -z A.ZIP < C.TXT > NUL  ", {"PKZIP", "-z", "A.ZIP"}, "C.TXT", "NUL", false},
      {"PKZIP -z A.ZIP <NUL >NUL", {"PKZIP", "-z", "A.ZIP"}, "NUL", "NUL", false},
      {"echo hi>>LOG.TXT", {"echo", "hi"}, {}, "LOG.TXT", true},
      {"echo hi >> LOG.TXT", {"echo", "hi"}, {}, "LOG.TXT", true},
      {"sort<IN>OUT", {"sort"}, "IN", "OUT", false},
      // A later redirection of the same stream wins.
      {"echo >A >>B", {"echo"}, {}, "B", true},
      {"\tSCAN\tC:\\VRO-DIR /NOPAUSE", {"SCAN", "C:\\VRO-DIR", "/NOPAUSE"}, {}, {}, false},
      // Nothing of the host shell is special.
      {"echo a;touch X", {"echo", "a;touch", "X"}, {}, {}, false},
      {"echo $(touch X) `touch Y` a|b c&d \"e f\"",
       {"echo", "$(touch", "X)", "`touch", "Y`", "a|b", "c&d", "\"e", "f\""},
       {},
       {},
       false},
      {"", {}, {}, {}, false},
      {"> ONLY", {}, {}, "ONLY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<CommandLine> line = ParseCommandLine(c.text);
    // Stops here on a refused line, since the checks below read through the optional.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->words, c.words);
    EXPECT_EQ(line->input, c.input);
    EXPECT_EQ(line->output, c.output);
    EXPECT_EQ(line->append, c.append);
  }
}

TEST(ParseCommandLine, ARedirectionWithoutANameIsAnError) {
  // In "sort <>OUT" a name does follow, but the second operator comes where the first one's name
  // should be, so the line is refused.
  for (const char* text : {"sort <", "sort < ", "sort >", "sort >>  ", "sort < > OUT", "sort <>OUT", "sort >> < IN"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseCommandLine(text));
  }
}

TEST(IsNullDevice, IsNulInAnyCaseWithAnyExtensionInAnyDirectory) {
  for (const char* name :
       {"NUL", "nul", "Nul", "NUL.TXT", "nul.", "nUl.x", "C:\\TMP\\NUL", "NUL:", "..\\nul.dat", "NUL  "})
    EXPECT_TRUE(IsNullDevice(name)) << name;
  // The last part of the path decides, by what precedes its dot: NUL\X ends in X, and .NUL has
  // nothing before the dot.
  for (const char* name : {"NULL", "NU", "ANUL", "NUL1.TXT", "NUL\\X", "", ".NUL"})
    EXPECT_FALSE(IsNullDevice(name)) << name;
}

}  // namespace
}  // namespace vor::command
