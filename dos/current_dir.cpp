/*
 * Asks DOS for the current drive and directory, and filters characters out of a text; CurrentDir
 * falls back on CurrentDrive when its caller names no drive.
 */
#include "dos/current_dir.h"

#include "dos/dos_regs.h"
#include "host/dos/dos_names.h"

namespace vor::dos {

std::string CurrentDrive() {
  static DosRegsShort regs;
  regs.ax = 0x1900;
  SoftwareInterruptShort(0x21, regs, regs);
  return std::string(1, static_cast<char>((regs.ax & 0xFF) + 65)) + ":";
}

std::string CurrentDir(std::string_view drive) {
  static DosRegs regs;
  std::string letter = host::UpperDos(drive.empty() ? CurrentDrive() : std::string(drive));
  // This request numbers drives from 1, so 'C' (67) gives 3; the one in CurrentDrive counts from
  // 0, where 2 + 65 gives 'C'.
  regs.dx = static_cast<std::uint16_t>(static_cast<unsigned char>(letter[0]) - 64);
  std::string buffer(64, ' ');
  FarText at(buffer);
  regs.ax = 0x4700;
  regs.ds = at.segment();
  regs.si = at.offset();
  SoftwareInterrupt(0x21, regs, regs);
  if (regs.flags & 1) return "";
  // DOS writes the path without drive or leading backslash and ends it with a NUL.
  return std::string(1, letter[0]) + ":\\" + buffer.substr(0, buffer.find('\0'));
}

std::string StripChars(std::string_view text, std::string_view set) {
  std::string work(text);
  std::size_t count = 0;
  const std::size_t length = text.size();
  for (std::size_t i = 0; i < length; ++i)
    if (set.find(text[i]) == std::string_view::npos) work[count++] = text[i];
  work.resize(count);
  return work;
}

}  // namespace vor::dos
