/*
 * Pins down how the sixteen PC colour numbers become terminal attributes: the translation of the
 * numbers, the choice of a depth from what the terminal offers, and the style StyleFor gives at
 * each depth. The tests call plain functions and share no state, so their order does not matter.
 */
#include "host/terminal/pc_colours.h"

#include <gtest/gtest.h>

#include <set>

namespace vor::host {
namespace {

TEST(PcColours, RedAndBlueSwap) {
  // The PC keeps blue in bit 0 and red in bit 2, ANSI the other way round; green and the bright
  // bit stay. So 1 becomes 4, 6 becomes 3, and 12 (8 + 4) becomes 9 (8 + 1).
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), ansi[pc]) << "PC colour " << pc;
}

// The pairs must cover each foreground on eight backgrounds: 16 * 8 = 128 for Sixteen and 8 * 8 =
// 64 for Eight. That is why 16 colours with 64 pairs fall back to Eight.
TEST(PcColours, DepthFromWhatTheTerminalHas) {
  EXPECT_EQ(DepthFor(true, 256, 65536), ColourDepth::Sixteen);
  EXPECT_EQ(DepthFor(true, 16, 128), ColourDepth::Sixteen);
  EXPECT_EQ(DepthFor(true, 16, 64), ColourDepth::Eight);
  EXPECT_EQ(DepthFor(true, 8, 64), ColourDepth::Eight);
  EXPECT_EQ(DepthFor(true, 8, 32), ColourDepth::None);
  EXPECT_EQ(DepthFor(false, 0, 0), ColourDepth::None);
}

TEST(PcColours, SixteenColoursUseBrightNumbers) {
  const CellStyle s = StyleFor(12, 1, ColourDepth::Sixteen);  // light red on blue
  EXPECT_EQ(s.fg, 9);
  EXPECT_EQ(s.bg, 4);
  EXPECT_FALSE(s.bold);
  EXPECT_FALSE(s.blink);
}

TEST(PcColours, EightColoursMakeBrightBold) {
  // 14 is 8 + 6: the 6 turns into ANSI 3, and the 8 has no colour number at this depth, so it
  // becomes bold.
  const CellStyle s = StyleFor(14, 0, ColourDepth::Eight);  // yellow
  EXPECT_EQ(s.fg, 3);
  EXPECT_TRUE(s.bold);
  EXPECT_FALSE(StyleFor(6, 0, ColourDepth::Eight).bold);
}

TEST(PcColours, SixteenAddedBlinks) {
  for (ColourDepth d : {ColourDepth::None, ColourDepth::Eight, ColourDepth::Sixteen}) {
    // 28 is 16 + 12: the 16 asks for blinking, and what remains must look like 12.
    const CellStyle s = StyleFor(28, 1, d);
    EXPECT_TRUE(s.blink);
    EXPECT_EQ(s.fg, StyleFor(12, 1, d).fg);
    EXPECT_FALSE(StyleFor(12, 1, d).blink);
  }
}

// Every combination gets a pair of its own within the terminal's pairs,
// and the same combination always the same pair.
TEST(PcColours, PairsAreDistinctAndFit) {
  for (auto [depth, fgs, pairs] : {std::tuple{ColourDepth::Eight, 8, 64}, std::tuple{ColourDepth::Sixteen, 16, 128}}) {
    std::set<int> seen;
    for (int f = 0; f < fgs; ++f)
      for (int b = 0; b < 8; ++b) {
        const CellStyle s = StyleFor(f, b, depth);
        EXPECT_GE(s.pair, 0);
        EXPECT_LT(s.pair, pairs);
        EXPECT_TRUE(seen.insert(s.pair).second) << f << " on " << b;
        // Curses reserves pair 0 for the default colours, so the check runs both ways: white on
        // black must get 0, and no other combination may.
        EXPECT_EQ(s.pair == 0, s.fg == 7 && s.bg == 0) << "pair 0 is white on black";
      }
  }
}

TEST(PcColours, WithoutColoursBackgroundsReverse) {
  EXPECT_TRUE(StyleFor(15, 1, ColourDepth::None).reverse);
  EXPECT_TRUE(StyleFor(15, 1, ColourDepth::None).bold);
  EXPECT_FALSE(StyleFor(7, 0, ColourDepth::None).reverse);
}

}  // namespace
}  // namespace vor::host
