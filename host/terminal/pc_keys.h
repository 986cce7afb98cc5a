#pragma once
// Keys as VOR reads them: a character key is that character (code page
// 437), a key without one is character 0 and the PC scan code, as the
// enhanced PC keyboard's BIOS reports it.

#include <cstdint>
#include <string>

namespace vor::host {

// The keys without a character, by what is printed on them. F1 to F12
// follow each other.
enum class PcKey {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  Centre,  // keypad 5 without Num Lock
  BackTab,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// The key text of `key` held with `mods`, or "" where the PC has no code
// for that combination. Alt wins over Ctrl, Ctrl over Shift, as on the PC.
std::string PcKeyText(PcKey key, Modifiers mods);

// Alt with a character key (a letter in either case, a digit, some
// punctuation, Backspace, Tab, Enter, Escape), or "" where the PC has none.
std::string AltKeyText(char32_t ch);

// A typed character as VOR's key text: code page 437, Delete as
// Backspace, line feed as Enter; "" for a character that code page 437
// lacks.
std::string CharacterKeyText(char32_t ch);

}  // namespace vor::host
