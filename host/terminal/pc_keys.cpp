/*
 * Turns keys and typed characters into the short byte strings that stand for them. Keys without a
 * character go through a table of four codes, one of which the modifiers select; characters typed
 * with Alt go through a search of a second table. Both paths end in the same two-byte form, while
 * a plain character becomes a single byte. An empty string means there is no key text, so callers
 * must test for it.
 */
#include "host/terminal/pc_keys.h"

#include <array>

#include "host/terminal/cp437.h"

namespace vor::host {
namespace {

// The zero byte is built by count because a "\0" literal would convert to an empty string. Codes
// above 127, such as 133 for F11, may be negative as char, so read the second byte back as
// unsigned.
std::string Extended(int scan) {
  if (scan == 0) return {};
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Plain, Shift, Ctrl and Alt; 0 where the PC has no code.
struct Codes {
  int plain, shift, ctrl, alt;
};

constexpr Codes CodesOf(PcKey key) {
  switch (key) {
    case PcKey::Up:
      return {72, 72, 141, 152};
    case PcKey::Down:
      return {80, 80, 145, 160};
    case PcKey::Left:
      return {75, 75, 115, 155};
    case PcKey::Right:
      return {77, 77, 116, 157};
    case PcKey::Home:
      return {71, 71, 119, 151};
    case PcKey::End:
      return {79, 79, 117, 159};
    case PcKey::PgUp:
      return {73, 73, 132, 153};
    case PcKey::PgDn:
      return {81, 81, 118, 161};
    case PcKey::Ins:
      return {82, 82, 146, 162};
    case PcKey::Del:
      return {83, 83, 147, 163};
    case PcKey::Centre:
      return {76, 76, 143, 0};
    case PcKey::BackTab:
      return {15, 15, 0, 0};
    case PcKey::F11:
      return {133, 135, 137, 139};
    case PcKey::F12:
      return {134, 136, 138, 140};
    default:
      break;
  }
  // Relies on F1 to F10 being consecutive in PcKey: F3 gives n = 2, hence 61, 86, 96 and 106. A
  // new key without its own case would also land here and get meaningless codes.
  const int n = static_cast<int>(key) - static_cast<int>(PcKey::F1);  // F1 to F10
  return {59 + n, 84 + n, 94 + n, 104 + n};
}

// Scan codes of the main keyboard's keys, for Alt with them.
struct AltCode {
  char32_t ch;
  int scan;
};
// Letters are listed in lower case only; AltKeyText folds capitals before it searches. Characters
// 8 and 127 share scan code 14, so either form of Backspace gives the same key.
constexpr std::array kAltCodes{
    AltCode{'q', 16},  AltCode{'w', 17},  AltCode{'e', 18},  AltCode{'r', 19},  AltCode{'t', 20},  AltCode{'y', 21},
    AltCode{'u', 22},  AltCode{'i', 23},  AltCode{'o', 24},  AltCode{'p', 25},  AltCode{'[', 26},  AltCode{']', 27},
    AltCode{'a', 30},  AltCode{'s', 31},  AltCode{'d', 32},  AltCode{'f', 33},  AltCode{'g', 34},  AltCode{'h', 35},
    AltCode{'j', 36},  AltCode{'k', 37},  AltCode{'l', 38},  AltCode{';', 39},  AltCode{'\'', 40}, AltCode{'`', 41},
    AltCode{'\\', 43}, AltCode{'z', 44},  AltCode{'x', 45},  AltCode{'c', 46},  AltCode{'v', 47},  AltCode{'b', 48},
    AltCode{'n', 49},  AltCode{'m', 50},  AltCode{',', 51},  AltCode{'.', 52},  AltCode{'/', 53},  AltCode{'1', 120},
    AltCode{'2', 121}, AltCode{'3', 122}, AltCode{'4', 123}, AltCode{'5', 124}, AltCode{'6', 125}, AltCode{'7', 126},
    AltCode{'8', 127}, AltCode{'9', 128}, AltCode{'0', 129}, AltCode{'-', 130}, AltCode{'=', 131}, AltCode{27, 1},
    AltCode{8, 14},    AltCode{127, 14},  AltCode{9, 165},   AltCode{13, 28},
};

}  // namespace

std::string PcKeyText(PcKey key, Modifiers mods) {
  const Codes c = CodesOf(key);
  // A zero code ends the lookup with "" and doesn't fall back to another modifier: Alt with Centre
  // gives nothing, even with Ctrl held.
  if (mods.alt) return Extended(c.alt);
  if (mods.ctrl) return Extended(c.ctrl);
  if (mods.shift) return Extended(c.shift);
  return Extended(c.plain);
}

std::string AltKeyText(char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  for (const auto& a : kAltCodes)
    if (a.ch == ch) return Extended(a.scan);
  return {};
}

std::string CharacterKeyText(char32_t ch) {
  if (ch == 127) return "\b";       // the Backspace of most terminals
  if (ch == '\n') return "\r";      // keypad Enter in tmux, and Ctrl+J: Enter
  // Two bytes, 0 and 3, since a lone zero byte would lack the scan code that follows it in other
  // keys.
  if (ch == 0) return Extended(3);  // Ctrl+@, as the PC gives it
  const auto byte = Cp437FromUnicode(ch);
  return byte ? std::string(1, static_cast<char>(*byte)) : std::string();
}

}  // namespace vor::host
