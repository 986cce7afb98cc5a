#include "tools/common/shown_name.h"

#include <gtest/gtest.h>

namespace vor::tools {
namespace {

TEST(ShownName, ControlCharactersAreShownNotSent) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain.txt", "plain.txt"},
      {"\x1b]0;owned\x07.txt", "\\x1B]0;owned\\x07.txt"},
      {"tab\there\x7f", "tab\\x09here\\x7F"},
      // Printable UTF-8 stays, C1 controls in UTF-8 (CSI is U+009B) do not.
      {"\xC3\x9Cn\xC3\xAF c\xC3\xB8"
       "d\xC3\xA9/\xE6\x96\x87.exe",
       "\xC3\x9Cn\xC3\xAF c\xC3\xB8"
       "d\xC3\xA9/\xE6\x96\x87.exe"},
      {"\xC2\x9B"
       "2J.exe",
       "\\xC2\\x9B2J.exe"},
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
      // Bytes that are no UTF-8: the C1 range escaped, Latin-1 letters kept.
      {"\x9B"
       "2J\xE9t\xE9",
       "\\x9B2J\xE9t\xE9"},
      {"cut\xE6\x96", "cut\xE6\\x96"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ShownName(in), out) << out;
}

}  // namespace
}  // namespace vor::tools
