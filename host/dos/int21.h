#pragma once
// The INT 21h functions VOR asks DOS for, served from the host: 19h get
// current drive, 1Ah set and 2Fh get the disk transfer area, 47h get
// current directory, 4Eh find first and 4Fh find next.
//
// Memory: a segment names one text of the program, bound to it for as
// long as the program needs (BindText/UnbindText); offsets count bytes
// into that text. Segment 0 is the program's own prefix, 256 bytes,
// where the transfer area starts out (0000:0080h), as in DOS.
//
// A search keeps its state in the 21 reserved bytes of the caller's
// transfer area alone: the drive, the name pattern in its 11-character
// form, the attribute mask, the id of a snapshot of the directory taken
// at find first, and the index of the next entry. Later changes to the
// directory do not disturb a search under way, and searches never meet.
// A search for "*.ZIP" is the archive search: it lists only entries whose
// host name ends in ".zip", in any case. Only the entries whose names
// match are stat'ed.

#include <cstdint>
#include <string>
#include <string_view>

namespace vor::host {

struct CpuRegs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

constexpr std::uint16_t kCarry = 0x0001;

// The DOS error codes a failed request leaves in ax.
enum class DosError : std::uint16_t {
  InvalidFunction = 0x01,
  FileNotFound = 0x02,
  PathNotFound = 0x03,
  InvalidMemoryAddress = 0x09,
  InvalidDrive = 0x0F,
  NoMoreFiles = 0x12,
};

// Runs one request. Carry set on failure, with its DosError in ax.
void Int21(CpuRegs& regs);

// The segment registers as they stand between requests.
std::uint16_t& SegmentDs();
std::uint16_t& SegmentEs();

// A fresh segment for `text`; the text must outlive the binding and must
// not change its length meanwhile.
std::uint16_t BindText(std::string& text);
void UnbindText(std::uint16_t segment);

// Ends the search whose state a transfer area holds and frees its
// snapshot, for a caller that stops before the end. A search is never
// dropped otherwise while it can go on.
void EndSearch(std::string_view transferArea);
// Searches under way (for tests).
std::size_t LiveSearches();

}  // namespace vor::host
