/*
 * Tests both directions of the settings format without touching a disk. Writing turns the nine
 * fields into three lines of four, four and one quoted values, and the expected bytes are spelled
 * out. Reading pulls values one at a time from a ValueReader, which accepts many more shapes than
 * the writer produces and answers with nothing once the input has ended. A round trip then ties
 * the two together.
 */
#include "control/settings_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace vor {
namespace {

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a byte such as FFh taken as a signed char would give a negative index into
  // the digits.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

Settings Example() {
  Settings s;
  s.AddComment = "Yes";
  s.CommentFile = "COMMENT.TXT";
  s.UseScan = "Yes";
  s.SkipMemCheck = "No";
  s.ScanAll = "No";
  s.SkipReport = "No";
  s.AllowSound = "Yes";
  s.UseDefaultNull = "Yes";
  s.AltNullFile = "";
  return s;
}

// Up to nine values; fewer when the reader meets the end first.
std::vector<std::string> ReadUpToNine(std::string_view bytes) {
  ValueReader reader = ReaderOver(bytes);
  std::vector<std::string> values;
  // The limit of nine lies here, in the caller; the reader itself would go on to the end of its
  // input.
  while (values.size() < kSettingsCount) {
    auto v = reader.Next();
    if (!v) break;
    values.push_back(*v);
  }
  return values;
}

TEST(SettingsFile, WritesTheExampleLinesByteForByte) {
  const auto lines = SettingsFileLines(Example());
  // The second line carries values five to eight, No, No, Yes and Yes, each in quotes (22), with
  // commas (2C) between them and CR LF (0D 0A) at the end.
  EXPECT_EQ(Hex(lines[1]), "22 4E 6F 22 2C 22 4E 6F 22 2C 22 59 65 73 22 2C 22 59 65 73 22 0D 0A");
  // An empty ninth value still gets its pair of quotes.
  EXPECT_EQ(Hex(lines[2]), "22 22 0D 0A");
  EXPECT_EQ(SettingsFileBytes(Example()),
            "\"Yes\",\"COMMENT.TXT\",\"Yes\",\"No\"\r\n"
            "\"No\",\"No\",\"Yes\",\"Yes\"\r\n"
            "\"\"\r\n");
}

TEST(SettingsFile, EmptySettingsAreNinePairsOfQuotes) {
  EXPECT_EQ(SettingsFileBytes(Settings{}), "\"\",\"\",\"\",\"\"\r\n\"\",\"\",\"\",\"\"\r\n\"\"\r\n");
}

// Within quotes a comma, a line end, a 1Ah and blanks at either edge all belong to the value, so
// they must come back unchanged.
TEST(SettingsFile, WhatIsWrittenReadsBackIntoTheSameNineFields) {
  Settings s = Example();
  s.CommentFile = "A,B.TXT";  // a comma inside the quotes
  s.ScanAll = "";
  s.AltNullFile = " line\r\nends \x1A too ";
  const std::string bytes = SettingsFileBytes(s);
  const auto values = ReadUpToNine(bytes);
  ASSERT_EQ(values.size(), 9u);
  Settings back;
  // SettingsFields gives pointers to the members in the order of the file, so value i belongs to
  // field i.
  for (int i = 0; i < kSettingsCount; ++i) *SettingsFields(back)[i] = values[i];
  EXPECT_EQ(SettingsFileBytes(back), bytes);
  EXPECT_EQ(back.CommentFile, "A,B.TXT");
  EXPECT_EQ(back.AltNullFile, " line\r\nends \x1A too ");
}

TEST(SettingsFile, ADoubleQuoteIsStoredAsAnApostropheAndHarmsNoOtherValue) {
  Settings s = Example();
  s.CommentFile = "\"MY\"FILE.TXT";
  // The hardest case for the format. Stored as it stands it would give "","" in the file, which
  // reads back as an empty ninth value followed by a stray tenth.
  s.AltNullFile = "\",\"";
  const auto values = ReadUpToNine(SettingsFileBytes(s));
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[0], "Yes");
  EXPECT_EQ(values[1], "'MY'FILE.TXT");
  EXPECT_EQ(values[2], "Yes");
  EXPECT_EQ(values[7], "Yes");
  EXPECT_EQ(values[8], "','");
}

const std::vector<std::string> kExampleValues = {"Yes", "COMMENT.TXT", "Yes", "No", "No", "No", "Yes", "Yes", ""};

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> values;  // what is read before the end, up to nine
};

// The same bytes as a Linux editor saves them.
std::string LfOnly(std::string bytes) {
  // Takes out every CR, not just those before an LF.
  std::erase(bytes, '\r');
  return bytes;
}

// How an LF counts depends on what follows in the input. With no CR ahead it ends a line. With a
// CR still to come it is dropped from an unquoted value, so CO, LF, MMENT reads as COMMENT.
TEST(SettingsFile, ReaderCases) {
  const std::string written = SettingsFileBytes(Example());
  std::string big = written + std::string(10 << 20, 'x');
  std::string junk;
  // A fixed formula keeps the junk the same on every run. As 7919 is odd, each stretch of 256
  // bytes holds every byte value once, so quotes, commas, CR, LF and 1Ah all occur, 16 times each
  // in the 4096 bytes.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));

  // An unquoted value is trimmed and ends at a comma or line end; a quoted one ends at its closing
  // quote or at the end of the input. Blanks and one separator after a closing quote are consumed
  // with it, and anything else there begins a new value, so "Ye"s gives Ye and s. A CR ends a
  // value with or without an LF behind it. A 1Ah ends the input only where a value would begin. An
  // empty line counts as an empty value, as in the unquoted rows, where it supplies the ninth.
  const std::vector<ReadCase> cases = {
      {"the written form", written, kExampleValues},
      {"one value a line",
       "\"Yes\"\r\n\"COMMENT.TXT\"\r\n\"Yes\"\r\n\"No\"\r\n\"No\"\r\n\"No\"\r\n\"Yes\"\r\n"
       "\"Yes\"\r\n\"\"\r\n",
       kExampleValues},
      {"all on one line", "\"Yes\",\"COMMENT.TXT\",\"Yes\",\"No\",\"No\",\"No\",\"Yes\",\"Yes\",\"\"\r\n",
       kExampleValues},
      {"unquoted", "Yes,COMMENT.TXT,Yes,No\r\nNo,No,Yes,Yes\r\n\r\n", kExampleValues},
      {"unquoted, trimmed, LF dropped", "  \tYes  ,COMM\nENT.TXT,Yes,No,No,No,Yes,Yes,\r\n", kExampleValues},
      {"blanks around quoted values",
       "  \"Yes\"  ,  \"COMMENT.TXT\" ,\"Yes\",\"No\"\r\n\"No\",\"No\",\"Yes\",\"Yes\"  \r\n \"\"", kExampleValues},
      {"lower-case yes is kept as it stands",
       "\"yes\",\"\",\"YES\",\"no\"\r\n\"No\",\"No\",\"Yes\",\"Yes\"\r\n\"\"\r\n",
       {"yes", "", "YES", "no", "No", "No", "Yes", "Yes", ""}},
      {"comma inside quotes",
       "\"Yes\",\"A,B.TXT\",\"No\",\"\"\r\n\"\",\"\",\"No\",\"Yes\"\r\n\"\"\r\n",
       {"Yes", "A,B.TXT", "No", "", "", "", "No", "Yes", ""}},
      {"no line end at the end", written.substr(0, written.size() - 2), kExampleValues},
      {"whatever follows the ninth value is never read", written + "\x1A junk \"", kExampleValues},
      {"a 10 MB file", big, kExampleValues},
      {"too few values",
       "\"Yes\",\"COMMENT.TXT\",\"Yes\",\"No\"\r\n\"No\",\"No\"\r\n",
       {"Yes", "COMMENT.TXT", "Yes", "No", "No", "No"}},
      {"an empty file", "", {}},
      {"blanks only", "   ", {}},
      {"a byte 1Ah where a value should begin",
       "\"Yes\",\"COMMENT.TXT\",\"Yes\",\"No\"\r\n\x1A\"No\",\"No\",\"Yes\",\"Yes\"\r\n\"\"\r\n",
       {"Yes", "COMMENT.TXT", "Yes", "No"}},
      {"a byte 1Ah inside a value is the value's",
       "\"a\x1A\",b\x1A,c,d,e,f,g,h,i",
       {"a\x1A", "b\x1A", "c", "d", "e", "f", "g", "h", "i"}},
      {"a CR without LF ends a value",
       "\"Yes\"\rNo\rx\ry,z,\"\"\r\"\",q,r",
       {"Yes", "No", "x", "y", "z", "", "", "q", "r"}},
      {"LF line ends, quoted", "\"Yes\"\n\"No\",\"A\"", {"Yes", "No", "A"}},
      {"the written form with LF line ends", LfOnly(written), kExampleValues},
      {"one value a line, LF", "\"Yes\"\n\"COMMENT.TXT\"\n\"Yes\"\n\"No\"\n\"No\"\n\"No\"\n\"Yes\"\n\"Yes\"\n\"\"\n",
       kExampleValues},
      {"unquoted with LF line ends", "Yes,COMMENT.TXT,Yes,No\nNo,No,Yes,Yes\n\n", kExampleValues},
      {"blanks before an LF after a quote",
       "\"Yes\"  \n\"COMMENT.TXT\",\"Yes\",\"No\"\n\"No\",\"No\",\"Yes\",\"Yes\"\n\"\"", kExampleValues},
      {"a CR later makes an early LF a dropped byte", "CO\nMMENT,x\r\ny", {"COMMENT", "x", "y"}},
      {"an unclosed quote runs to the end", "\"Yes\",\"open, to the end\r\n", {"Yes", "open, to the end\r\n"}},
      {"text after a closing quote begins the next value", "\"Ye\"s,\"\"\"\",x", {"Ye", "s", "", "", "x"}},
  };
  // Whole lists are compared, so a value too many or too few fails as well as a wrong one.
  for (const auto& c : cases) EXPECT_EQ(ReadUpToNine(c.bytes), c.values) << c.name;

  // Binary junk: whatever it reads to, it ends, and never more than nine.
  EXPECT_LE(ReadUpToNine(junk).size(), 9u);
}

TEST(SettingsFile, ReaderKeepsItsLookAheadBetweenCalls) {
  // Five values in one call, four in the next, as LoadSettings reads them.
  ValueReader reader = ReaderOver("a,b,c,d,\"e\"  \r\nf,g,h,i");
  for (const char* want : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) EXPECT_EQ(reader.Next(), want);
  // The end stays the end: asking again gives nothing again.
  EXPECT_EQ(reader.Next(), std::nullopt);
  EXPECT_EQ(reader.Next(), std::nullopt);
}

}  // namespace
}  // namespace vor
