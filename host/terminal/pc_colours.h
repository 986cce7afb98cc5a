#pragma once
// PC text colours on an ANSI terminal. The PC numbers its colours with
// blue in bit 0 and red in bit 2, ANSI the other way round; bright colours
// are 8 to 15 where the terminal has 16 colours and bold where it has 8.

namespace vor::host {

// What the terminal can show.
enum class ColourDepth {
  None,     // no colours: bold, blink and reverse only
  Eight,    // 8 colours and 64 pairs: bright foregrounds as bold
  Sixteen,  // 16 colours and at least 128 pairs
};

// The pair number white on black would have; pair 0 stands in for it.
inline constexpr int kWhiteOnBlackPair = 7 * 8 + 0;

ColourDepth DepthFor(bool hasColours, int colours, int pairs);

// PC colour 0-15 to the ANSI number 0-15 (red and blue swapped).
int AnsiColour(int pc);

// How one cell's colours are drawn.
struct CellStyle {
  int pair = 0;  // colour pair number, 0 to 127 (0: white on black)
  int fg = 7;    // ANSI foreground of that pair
  int bg = 0;    // ANSI background
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// `fg` is a PC foreground 0-31 (16 and up blink), `bg` a background 0-7.
CellStyle StyleFor(int fg, int bg, ColourDepth depth);

}  // namespace vor::host
