/*
 * Carries register records to the emulated DOS and back. Load builds a working register set, Raise
 * serves the interrupt on it, and Store copies the result out, so input and output may be the same
 * record. Segment registers outlive a call in the host layer's SegmentDs and SegmentEs.
 */
#include "dos/dos_regs.h"

#include "host/dos/int21.h"

namespace vor::dos {

namespace {

constexpr std::uint16_t kFlagMask = 0x0FD5;
constexpr std::uint16_t kKeep = 0xFFFF;

// The seven general registers, which every record has.
template <class From, class To>
void CopyGeneral(const From& in, To& out) {
  out.ax = in.ax;
  out.bx = in.bx;
  out.cx = in.cx;
  out.dx = in.dx;
  out.bp = in.bp;
  out.si = in.si;
  out.di = in.di;
}

template <class Regs>
host::CpuRegs Load(const Regs& in) {
  host::CpuRegs r;
  CopyGeneral(in, r);
  r.flags = in.flags & kFlagMask;
  // Starting from the live segments lets the short form, and a field holding kKeep, leave them
  // unchanged.
  r.ds = host::SegmentDs();
  r.es = host::SegmentEs();
  return r;
}

template <class Regs>
void Store(const host::CpuRegs& r, Regs& out) {
  CopyGeneral(r, out);
  out.flags = r.flags;
}

void Raise(std::uint16_t number, host::CpuRegs& r) {
  if (number == 0x21) {
    host::Int21(r);
  } else {
    r.flags |= host::kCarry;  // no other interrupt is served
  }
  // Written back even after a short call, whose record has nowhere to return them.
  host::SegmentDs() = r.ds;
  host::SegmentEs() = r.es;
}

}  // namespace

void SoftwareInterrupt(std::uint16_t number, const DosRegs& in, DosRegs& out) {
  host::CpuRegs r = Load(in);
  if (in.ds != kKeep) r.ds = in.ds;
  if (in.es != kKeep) r.es = in.es;
  Raise(number, r);
  Store(r, out);
  out.ds = r.ds;
  out.es = r.es;
}

void SoftwareInterruptShort(std::uint16_t number, const DosRegsShort& in, DosRegsShort& out) {
  host::CpuRegs r = Load(in);
  Raise(number, r);
  Store(r, out);
}

FarText::FarText(std::string& text) : segment_(host::BindText(text)) {}
FarText::~FarText() { host::UnbindText(segment_); }

}  // namespace vor::dos
