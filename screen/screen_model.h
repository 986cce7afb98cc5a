#pragma once
// The PC text screen in memory: 25 rows of 80 cells, each a code page 437
// character and a colour pair, plus the cursor. The screen operations
// write it; a console (the terminal, or the test console) shows it.

#include <array>
#include <cstdint>

namespace vor {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // 0-15, plus 16 for blinking
  std::uint8_t bg = 0;  // 0-7
  bool operator==(const Cell&) const = default;
};

struct ScreenModel {
  std::array<std::array<Cell, kCols>, kRows> cells{};  // [row-1][col-1]
  int row = 1;                                         // cursor, 1-based
  int col = 1;
  bool cursorVisible = true;
  // Bumped on every change, so a console redraws only when needed.
  std::uint64_t version = 0;

  Cell& At(int r, int c) { return cells[r - 1][c - 1]; }
  const Cell& At(int r, int c) const { return cells[r - 1][c - 1]; }
};

}  // namespace vor
