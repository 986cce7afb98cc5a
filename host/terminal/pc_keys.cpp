#include "host/terminal/pc_keys.h"

#include <curses.h>

#include <array>
#include <utility>

#include "host/terminal/cp437.h"

namespace vor::host {
namespace {

std::string Extended(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct ScanCode {
  int keyCode;
  int scan;
};

// ncurses key codes with the PC scan code of the same key; shifted and
// control function keys as xterm numbers them (F13 is Shift-F1, F25
// Ctrl-F1, F49 Alt-F1).
constexpr std::array kScanCodes{
    ScanCode{KEY_UP, 72},     ScanCode{KEY_DOWN, 80},  ScanCode{KEY_LEFT, 75},
    ScanCode{KEY_RIGHT, 77},  ScanCode{KEY_HOME, 71},  ScanCode{KEY_END, 79},
    ScanCode{KEY_PPAGE, 73},  ScanCode{KEY_NPAGE, 81}, ScanCode{KEY_IC, 82},
    ScanCode{KEY_DC, 83},     ScanCode{KEY_A1, 71},    ScanCode{KEY_A3, 73},
    ScanCode{KEY_B2, 76},     ScanCode{KEY_C1, 79},    ScanCode{KEY_C3, 81},
    ScanCode{KEY_BTAB, 15},   ScanCode{KEY_F(11), 133}, ScanCode{KEY_F(12), 134},
    ScanCode{KEY_F(23), 135}, ScanCode{KEY_F(24), 136}, ScanCode{KEY_F(35), 137},
    ScanCode{KEY_F(36), 138}, ScanCode{KEY_F(59), 139}, ScanCode{KEY_F(60), 140},
};

constexpr std::array kFallbacks{
    KeySequence{"\x1b[1~", KEY_HOME}, KeySequence{"\x1b[7~", KEY_HOME},
    KeySequence{"\x1b[H", KEY_HOME},  KeySequence{"\x1bOH", KEY_HOME},
    KeySequence{"\x1b[4~", KEY_END},  KeySequence{"\x1b[8~", KEY_END},
    KeySequence{"\x1b[F", KEY_END},   KeySequence{"\x1bOF", KEY_END},
    KeySequence{"\x1b[2~", KEY_IC},   KeySequence{"\x1b[3~", KEY_DC},
    KeySequence{"\x1b[5~", KEY_PPAGE}, KeySequence{"\x1b[6~", KEY_NPAGE},
    KeySequence{"\x1b[A", KEY_UP},    KeySequence{"\x1b[B", KEY_DOWN},
    KeySequence{"\x1b[C", KEY_RIGHT}, KeySequence{"\x1b[D", KEY_LEFT},
    KeySequence{"\x1bOA", KEY_UP},    KeySequence{"\x1bOB", KEY_DOWN},
    KeySequence{"\x1bOC", KEY_RIGHT}, KeySequence{"\x1bOD", KEY_LEFT},
    KeySequence{"\x1b[[A", KEY_F(1)}, KeySequence{"\x1b[[B", KEY_F(2)},
    KeySequence{"\x1b[[C", KEY_F(3)}, KeySequence{"\x1b[[D", KEY_F(4)},
    KeySequence{"\x1b[[E", KEY_F(5)}, KeySequence{"\x1bOP", KEY_F(1)},
    KeySequence{"\x1bOQ", KEY_F(2)},  KeySequence{"\x1bOR", KEY_F(3)},
    KeySequence{"\x1bOS", KEY_F(4)},  KeySequence{"\x1b[11~", KEY_F(1)},
    KeySequence{"\x1b[12~", KEY_F(2)}, KeySequence{"\x1b[13~", KEY_F(3)},
    KeySequence{"\x1b[14~", KEY_F(4)}, KeySequence{"\x1b[15~", KEY_F(5)},
    KeySequence{"\x1b[17~", KEY_F(6)}, KeySequence{"\x1b[18~", KEY_F(7)},
    KeySequence{"\x1b[19~", KEY_F(8)}, KeySequence{"\x1b[20~", KEY_F(9)},
    KeySequence{"\x1b[21~", KEY_F(10)}, KeySequence{"\x1b[23~", KEY_F(11)},
    KeySequence{"\x1b[24~", KEY_F(12)}, KeySequence{"\x1b[Z", KEY_BTAB},
};

}  // namespace

std::string KeyText(bool isKeyCode, std::uint32_t value) {
  if (!isKeyCode) {
    if (value == 127) return "\b";  // the Backspace of most terminals
    const auto byte = Cp437FromUnicode(value);
    return byte ? std::string(1, static_cast<char>(*byte)) : std::string();
  }
  const int code = static_cast<int>(value);
  if (code == KEY_BACKSPACE) return "\b";
  if (code == KEY_ENTER) return "\r";
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Extended(59 + code - KEY_F(1));
  if (code >= KEY_F(13) && code <= KEY_F(22)) return Extended(84 + code - KEY_F(13));
  if (code >= KEY_F(25) && code <= KEY_F(34)) return Extended(94 + code - KEY_F(25));
  if (code >= KEY_F(49) && code <= KEY_F(58)) return Extended(104 + code - KEY_F(49));
  for (const auto& k : kScanCodes)
    if (k.keyCode == code) return Extended(k.scan);
  return {};
}

std::span<const KeySequence> FallbackSequences() { return kFallbacks; }

}  // namespace vor::host
