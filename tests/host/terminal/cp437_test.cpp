#include "host/terminal/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cwchar>

namespace vor::host {
namespace {

// The upper half against the C library's own code page 437 converter.
TEST(Cp437, UpperHalfMatchesIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
    const char32_t want = out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(b)), want) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp437, LowerHalfShowsThePcGlyphs) {
  const struct {
    int byte;
    char32_t glyph;
  } cases[] = {{0, U' '},  {1, U'☺'},  {7, U'•'},  {13, U'♪'},  {27, U'←'},
               {31, U'▼'}, {32, U' '}, {65, U'A'}, {126, U'~'}, {127, U'⌂'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
}

TEST(Cp437, EveryByteHasAPrintableAsciiStandIn) {
  for (int b = 0; b < 256; ++b) {
    const char a = Cp437Ascii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(a >= 32 && a < 127) << "byte " << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(a, static_cast<char>(b));
    }
  }
  // The screens' frames and prompts stay readable.
  EXPECT_EQ(Cp437Ascii(0xDB), '#');
  EXPECT_EQ(Cp437Ascii(0xCD), '=');
  EXPECT_EQ(Cp437Ascii(0xC4), '-');
  EXPECT_EQ(Cp437Ascii(0xBA), '|');
  EXPECT_EQ(Cp437Ascii(0xAF), '>');
  EXPECT_EQ(Cp437Ascii(0xAE), '<');
}

// Outside UTF-8 the lines come from the terminal's line-drawing set, by
// its VT100 letters: single lines for double ones, and the full block.
TEST(Cp437, LinesAndTheBlockHaveLineDrawingCharacters) {
  const struct {
    int byte;
    char acs;
  } cases[] = {
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xBF, 'k'},
      {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC3, 't'}, {0xC7, 't'}, {0xCC, 't'},
      {0xB4, 'u'}, {0xB6, 'u'}, {0xB9, 'u'}, {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xC1, 'v'}, {0xCA, 'v'},
      {0xCF, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xDB, '0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Acs(static_cast<std::uint8_t>(c.byte)), c.acs) << c.byte;
  // Every box-drawing glyph has one; nothing else does (the shades, half
  // blocks and small square are drawn from the locale or as ASCII).
  for (int b = 0; b < 256; ++b) {
    const char32_t g = Cp437Glyph(static_cast<std::uint8_t>(b));
    const bool line = (g >= U'\u2500' && g <= U'\u257f') || g == U'\u2588';
    EXPECT_EQ(Cp437Acs(static_cast<std::uint8_t>(b)) != 0, line) << "byte " << b;
  }
}

TEST(Cp437, TypedCharactersFindTheirByte) {
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(b))), b);
  EXPECT_EQ(Cp437FromUnicode(U'a'), 'a');
  EXPECT_EQ(Cp437FromUnicode(U'\x1b'), 27);
  EXPECT_FALSE(Cp437FromUnicode(U'€').has_value());
  EXPECT_FALSE(Cp437FromUnicode(U'☺').has_value());  // only the upper half is typed
}

}  // namespace
}  // namespace vor::host
