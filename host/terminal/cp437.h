#pragma once
// Code page 437 on a Unicode terminal: the glyph of every byte; for
// terminals without UTF-8 the line-drawing character and a plain ASCII
// stand-in; and the way back for typed characters.

#include <cstdint>
#include <optional>

namespace vor::host {

// The Unicode glyph the PC shows for byte `ch` (0 shows as a blank).
char32_t Cp437Glyph(std::uint8_t ch);
// A printable ASCII character that stands in for the glyph.
char Cp437Ascii(std::uint8_t ch);
// The line or block as the VT100 line-drawing set names it (terminfo
// acsc: q a horizontal line, l the upper left corner, 0 the block...), a
// single line standing in for a double one; 0 for every other glyph.
char Cp437Acs(std::uint8_t ch);
// The byte of code page 437 whose glyph is `wc`, for typed characters:
// ASCII as itself, the upper half where it has the character, else none.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t wc);

}  // namespace vor::host
