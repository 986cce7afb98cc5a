#pragma once
// Direct DOS requests: the register record and the software interrupt
// that hands it to DOS (INT 21h; served by the host layer).

#include <cstdint>
#include <string>

namespace vor::dos {

struct DosRegs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0;
  std::uint16_t flags = 0;  // bit 0: carry, set when a request fails
  std::uint16_t ds = 0, es = 0;
};

// The first eight fields: for requests that need no segment register.
struct DosRegsShort {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0;
  std::uint16_t flags = 0;
};

// Loads every register from `in` (flags masked with 0FD5h; a segment
// field of FFFFh leaves that register as it is), raises the interrupt,
// and stores all ten registers into `out`. `in` and `out` may be one
// record.
void SoftwareInterrupt(std::uint16_t number, const DosRegs& in, DosRegs& out);
// The same without the segment registers.
void SoftwareInterruptShort(std::uint16_t number, const DosRegsShort& in, DosRegsShort& out);

// A text of the program addressable by DOS requests, at segment():0, for
// as long as the FarText lives. The text must keep its length meanwhile.
class FarText {
 public:
  explicit FarText(std::string& text);
  ~FarText();
  FarText(const FarText&) = delete;
  FarText& operator=(const FarText&) = delete;
  std::uint16_t segment() const { return segment_; }
  std::uint16_t offset() const { return 0; }

 private:
  std::uint16_t segment_;
};

}  // namespace vor::dos
