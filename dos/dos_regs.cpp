#include "dos/dos_regs.h"

#include "host/dos/int21.h"

namespace vor::dos {

namespace {

constexpr std::uint16_t kFlagMask = 0x0FD5;
constexpr std::uint16_t kKeep = 0xFFFF;

template <class Regs>
host::CpuRegs Load(const Regs& in) {
  host::CpuRegs r;
  r.ax = in.ax;
  r.bx = in.bx;
  r.cx = in.cx;
  r.dx = in.dx;
  r.bp = in.bp;
  r.si = in.si;
  r.di = in.di;
  r.flags = in.flags & kFlagMask;
  r.ds = host::SegmentDs();
  r.es = host::SegmentEs();
  return r;
}

template <class Regs>
void Store(const host::CpuRegs& r, Regs& out) {
  out.ax = r.ax;
  out.bx = r.bx;
  out.cx = r.cx;
  out.dx = r.dx;
  out.bp = r.bp;
  out.si = r.si;
  out.di = r.di;
  out.flags = r.flags;
}

void Raise(std::uint16_t number, host::CpuRegs& r) {
  if (number == 0x21) {
    host::Int21(r);
  } else {
    r.flags |= host::kCarry;  // no other interrupt is served
  }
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
