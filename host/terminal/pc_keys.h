#pragma once
// Keys as VOR reads them: a character key is that character (code page
// 437), a key without one is character 0 and the PC scan code.

#include <cstdint>
#include <span>
#include <string>

namespace vor::host {

// A key as ncurses' wget_wch returns it (`isKeyCode`: a KEY_ code, else a
// character) as VOR's key text. "" for what VOR has no key for: a resize,
// the mouse, a character outside code page 437.
std::string KeyText(bool isKeyCode, std::uint32_t value);

// Escape sequences that common terminals send for the PC's keys, taught
// to ncurses where the terminal's description leaves them undecoded
// (Home and End of xterm-256color inside tmux, F1 to F5 on the Linux
// console).
struct KeySequence {
  const char* sequence;
  int keyCode;
};
std::span<const KeySequence> FallbackSequences();

}  // namespace vor::host
