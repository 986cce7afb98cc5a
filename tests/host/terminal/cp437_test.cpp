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
  } cases[] = {{0, U' '},    {1, U'☺'},    {7, U'•'},    {13, U'♪'},
               {27, U'←'},   {31, U'▼'},   {32, U' '},   {65, U'A'},
               {126, U'~'},  {127, U'⌂'}};
  for (const auto& c : cases)
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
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

TEST(Cp437, TypedCharactersFindTheirByte) {
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(b))), b);
  EXPECT_EQ(Cp437FromUnicode(U'a'), 'a');
  EXPECT_EQ(Cp437FromUnicode(U'\x1b'), 27);
  EXPECT_FALSE(Cp437FromUnicode(U'€').has_value());
  EXPECT_FALSE(Cp437FromUnicode(U'☺').has_value());  // only the upper half is typed
}

}  // namespace
}  // namespace vor::host
