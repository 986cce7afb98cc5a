#include "host/terminal/pc_colours.h"

namespace vor::host {

ColourDepth DepthFor(bool hasColours, int colours, int pairs) {
  if (hasColours && colours >= 16 && pairs >= 128) return ColourDepth::Sixteen;
  if (hasColours && colours >= 8 && pairs >= 64) return ColourDepth::Eight;
  return ColourDepth::None;
}

int AnsiColour(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

CellStyle StyleFor(int fg, int bg, ColourDepth depth) {
  CellStyle s;
  s.blink = (fg & 16) != 0;
  fg &= 15;
  bg &= 7;
  if (depth == ColourDepth::None) {
    s.bold = fg >= 8;
    s.reverse = bg != 0;
    return s;
  }
  s.fg = AnsiColour(depth == ColourDepth::Sixteen ? fg : fg & 7);
  s.bg = AnsiColour(bg);
  s.bold = depth == ColourDepth::Eight && fg >= 8;
  // Every combination has a pair of its own, 8 terminals' 64 included:
  // pair 0 is made white on black, and black on black takes its place.
  s.pair = s.fg * 8 + s.bg;
  if (s.pair == kWhiteOnBlackPair)
    s.pair = 0;
  else if (s.pair == 0)
    s.pair = kWhiteOnBlackPair;
  return s;
}

}  // namespace vor::host
