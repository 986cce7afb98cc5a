#pragma once
// Whole screens written out once as data: 25 rows of text (UTF-8, turned
// into code page 437 here) and a map of one letter per cell naming its
// colour pair. Compared cell for cell with the screen model.

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "screen/screen_model.h"

namespace vor::testing {

// The colour pairs the expected screens use.
inline const std::map<char, std::pair<int, int>>& ColourLegend() {
  static const std::map<char, std::pair<int, int>> legend = {
      {'g', {8, 7}},   // title bar box
      {'t', {9, 0}},   // title text
      {'W', {15, 0}},  // white on black: cleared screen, tab labels
      {'F', {9, 1}},   // frame and its interior
      {'R', {0, 1}},   // rules and divider
      {'L', {15, 1}},  // labels on the panels
      {'V', {12, 1}},  // values
      {'D', {14, 1}},  // directory, current file
      {'r', {12, 0}},  // light red on black
      {'B', {31, 1}},  // blinking white arrows on blue
      {'b', {31, 0}},  // blinking white arrows on black
      {'s', {8, 0}},   // dark grey rules on black
  };
  return legend;
}

inline char ColourLetter(const Cell& c) {
  for (const auto& [letter, pair] : ColourLegend())
    if (pair.first == c.fg && pair.second == c.bg) return letter;
  return '?';
}

// The glyphs of the screens: Unicode forms and code page 437.
inline const std::pair<const char*, char> kGlyphs[] = {
    {"█", '\xDB'}, {"▀", '\xDF'}, {"▄", '\xDC'}, {"■", '\xFE'}, {"∙", '\xF9'}, {"║", '\xBA'}, {"═", '\xCD'},
    {"╦", '\xCB'}, {"╩", '\xCA'}, {"─", '\xC4'}, {"╢", '\xB6'}, {"╟", '\xC7'}, {"»", '\xAF'}, {"«", '\xAE'},
    {"░", '\xB0'}, {"▒", '\xB1'}, {"▓", '\xB2'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"┌", '\xDA'}, {"┐", '\xBF'},
};

inline std::string Cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool matched = false;
    for (const auto& [u, c] : kGlyphs) {
      const std::string_view g(u);
      if (utf8.substr(i, g.size()) == g) {
        out += c;
        i += g.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += utf8[i++];
  }
  return out;
}

// Back again, for readable failure messages.
inline std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const char* glyph = nullptr;
    for (const auto& [u, c] : kGlyphs)
      if (c == ch) glyph = u;
    if (glyph)
      out += glyph;
    else
      out += ch;
  }
  return out;
}

struct ExpectedScreen {
  std::array<std::string, kRows> text;     // code page 437, 80 each
  std::array<std::string, kRows> colours;  // legend letters, 80 each
  std::string error;                       // what was wrong with the file
};

inline std::filesystem::path ScreenData(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "screens" / name;
}

// Rows are written between bars, so no editor trims their blanks; lines
// starting with '#' and empty lines are notes.
inline ExpectedScreen LoadScreen(const std::string& name) {
  ExpectedScreen s;
  std::ifstream in(ScreenData(name));
  if (!in) {
    s.error = "cannot read " + ScreenData(name).string();
    return s;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.size() < 2 || line.front() != '|' || line.back() != '|' || n >= 2 * kRows) {
      s.error = "bad line: " + line;
      return s;
    }
    std::string row = line.substr(1, line.size() - 2);
    if (n < kRows) row = Cp437(row);
    if (row.size() != static_cast<size_t>(kCols)) {
      s.error = "row of " + std::to_string(row.size()) + " cells: " + line;
      return s;
    }
    (n < kRows ? s.text[n] : s.colours[n - kRows]) = row;
    ++n;
  }
  if (n != 2 * kRows) s.error = "expected 50 rows, got " + std::to_string(n);
  return s;
}

// "" when the model shows exactly the expected screen; else every row
// that differs, expected above actual (colours as legend letters).
inline std::string DiffScreen(const ScreenModel& m, const ExpectedScreen& e) {
  if (!e.error.empty()) return e.error;
  std::ostringstream out;
  for (int r = 1; r <= kRows; ++r) {
    std::string text, colours;
    bool colourDiffers = false;
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = m.At(r, c);
      text += static_cast<char>(cell.ch);
      colours += ColourLetter(cell);
      const auto& want = ColourLegend().at(e.colours[r - 1][c - 1]);
      if (want.first != cell.fg || want.second != cell.bg) colourDiffers = true;
    }
    if (text != e.text[r - 1])
      out << "row " << r << " text\n  want |" << Utf8(e.text[r - 1]) << "|\n  have |" << Utf8(text) << "|\n";
    if (colourDiffers)
      out << "row " << r << " colours\n  want |" << e.colours[r - 1] << "|\n  have |" << colours << "|\n";
  }
  return out.str();
}

}  // namespace vor::testing
