/*
 * Runs DOS directory searches and decodes their results. FindFirst fills a fresh transfer area and
 * FindNext continues from that same area, both through SearchRequest, which borrows DOS's single
 * transfer-area setting for the one call. ParseDta then reads the entry out of the area, so it
 * belongs after a request that gave done 0.
 */
#include "dos/dir_search.h"

#include "dos/dos_regs.h"
#include "host/dos/int21.h"

namespace vor::dos {

namespace {

constexpr std::size_t kDtaLength = 43;

// One request on the searching operation's own record: make `dta` the
// transfer area, ask, and put the caller's transfer area back.
void SearchRequest(DosRegs& regs, DtaText& dta, std::uint16_t function, std::string* request, std::int16_t& done) {
  // The caller's area comes back in ES:BX and must be kept in locals, since the requests below
  // reuse the record.
  regs.ax = 0x2F00;
  SoftwareInterrupt(0x21, regs, regs);
  std::uint16_t keptSeg = regs.es;
  std::uint16_t keptOff = regs.bx;

  FarText area(dta);
  regs.ax = 0x1A00;
  regs.ds = area.segment();
  regs.dx = area.offset();
  SoftwareInterrupt(0x21, regs, regs);

  regs.ax = function;
  if (request) {
    FarText text(*request);
    // Mask 63 sets all six attribute bits, so hidden and system files and directories match too.
    regs.cx = 63;
    regs.ds = text.segment();
    regs.dx = text.offset();
    SoftwareInterrupt(0x21, regs, regs);
  } else {
    SoftwareInterrupt(0x21, regs, regs);
  }
  // Carry has to be taken here, because restoring the transfer area overwrites the flags.
  done = static_cast<std::int16_t>(regs.flags & 1);

  regs.ax = 0x1A00;
  regs.ds = keptSeg;
  regs.dx = keptOff;
  SoftwareInterrupt(0x21, regs, regs);
}

std::uint16_t Word(const std::string& dta, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(dta[at]) |
                                    (static_cast<unsigned char>(dta[at + 1]) << 8));
}

}  // namespace

DtaText::~DtaText() { host::EndSearch(*this); }

void FindFirst(std::string_view pattern, DtaText& dta, std::int16_t& done) {
  static DosRegs regs;
  std::string request = std::string(pattern) + '\0';
  // The earlier search is ended before its state in the area is overwritten.
  host::EndSearch(dta);
  dta.assign(kDtaLength, ' ');
  SearchRequest(regs, dta, 0x4E00, &request, done);
}

void FindNext(DtaText& dta, std::int16_t& done) {
  static DosRegs regs;
  if (dta.size() != kDtaLength) {
    done = 2;
    return;
  }
  SearchRequest(regs, dta, 0x4F00, nullptr, done);
}

void ParseDta(const DtaText& dta, DirEntry& entry) {
  std::string d = dta + '\0';
  // A short area is padded so that the fixed offsets up to 30 can be read; the NUL added above
  // ends the name search.
  if (d.size() < 31) d.resize(31, '\0');
  entry.Attribute = static_cast<std::int16_t>(static_cast<unsigned char>(d[21]));
  // Time packs hour, minute and two-second units in 5, 6 and 5 bits: 27439 gives 13, 25 and 15,
  // which is 13:25:30.
  std::uint16_t time = Word(d, 22);
  entry.TwoSeconds = static_cast<std::int16_t>(time & 31);
  entry.Minute = static_cast<std::int16_t>((time / 32) & 63);
  entry.Hour = static_cast<std::int16_t>((time / 2048) & 31);
  std::uint16_t date = Word(d, 24);
  entry.Day = static_cast<std::int16_t>(date & 31);
  entry.Month = static_cast<std::int16_t>((date / 32) & 15);
  entry.Year = static_cast<std::int16_t>(((date / 512) & 127) + 1980);
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= std::uint32_t(static_cast<unsigned char>(d[26 + i])) << (8 * i);
  entry.Size = static_cast<std::int32_t>(size);
  std::string name = d.substr(30, d.find('\0', 30) - 30);
  name.resize(12, ' ');
  entry.Name = name;
}

}  // namespace vor::dos
