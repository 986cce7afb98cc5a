/*
 * Drives the DOS search calls, find first (4Eh) and find next (4Fh), through Int21 with registers
 * filled in by hand. The fixture points the disk transfer area at a buffer of its own, and Find
 * repeats the calls until the carry flag is set, gathering names from that buffer. The tests then
 * compare the names, and in two of them also the error code that ended the search.
 */
#include "host/dos/int21.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/drive_fixture.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;

// Find first and find next by hand, with the caller's attribute mask.
class Int21Search : public testing::DriveC {
 protected:
  // Function 2Fh reports the current transfer area in es:bx, which is kept for the destructor; 1Ah
  // then sets the new one from ds:dx.
  Int21Search() : dtaSeg_(BindText(dta_)) {
    CpuRegs r;
    r.ax = 0x2F00;
    Int21(r);
    keptSeg_ = r.es;
    keptOff_ = r.bx;
    r.ax = 0x1A00;
    r.ds = dtaSeg_;
    r.dx = 0;
    Int21(r);
  }
  // The old transfer area goes back before the buffer is unbound, so the address in force does not
  // point at a released segment.
  ~Int21Search() override {
    CpuRegs r;
    r.ax = 0x1A00;
    r.ds = keptSeg_;
    r.dx = keptOff_;
    Int21(r);
    UnbindText(dtaSeg_);
  }

  // Every name a search finds; `nextMask` is what cx holds for find next.
  std::vector<std::string> Find(std::string pattern, std::uint16_t mask, std::uint16_t nextMask) {
    // DOS reads the pattern up to a zero byte.
    pattern.push_back('\0');
    std::uint16_t seg = BindText(pattern);
    CpuRegs r;
    r.ax = 0x4E00;
    r.cx = mask;
    r.ds = seg;
    r.dx = 0;
    Int21(r);
    // The pattern is released after find first, so find next has to go on without it.
    UnbindText(seg);
    std::vector<std::string> names;
    while (!(r.flags & kCarry)) {
      // The found name starts at byte 30 of the transfer area and ends at a zero byte.
      names.push_back(dta_.substr(30, dta_.find('\0', 30) - 30));
      r = CpuRegs{};
      r.ax = 0x4F00;
      r.cx = nextMask;
      Int21(r);
    }
    // With the carry flag set, ax holds the error code.
    last_ = r.ax;
    return names;
  }
  std::vector<std::string> Find(const std::string& pattern, std::uint16_t mask) { return Find(pattern, mask, mask); }

  // Declared ahead of dtaSeg_ because members are initialised in that order and BindText needs the
  // finished string. A DOS search record takes 43 bytes.
  std::string dta_ = std::string(43, '\0');
  std::uint16_t dtaSeg_;
  std::uint16_t keptSeg_ = 0, keptOff_ = 0;
  std::uint16_t last_ = 0;  // ax of the request that ended the search
};

using Names = std::vector<std::string>;

// Files always match, read-only and archive bits whatever the mask says;
// directories, "." and ".." only when the mask holds 10h.
TEST_F(Int21Search, DirectoriesOnlyWhenTheMaskAsksForThem) {
  tmp_.Write("WORK/A.TXT");
  tmp_.Write("WORK/RO.TXT");
  fs::permissions(tmp_.path() / "WORK/RO.TXT", fs::perms::owner_read);
  fs::create_directory(tmp_.path() / "WORK/SUB");
  fs::create_directory_symlink(tmp_.path() / "WORK/SUB", tmp_.path() / "WORK/LINK");  // a link is a file
  const Names files = {"A.TXT", "LINK", "RO.TXT"};
  const Names all = {".", "..", "A.TXT", "LINK", "RO.TXT", "SUB"};
  struct Case {
    std::uint16_t mask;
    Names found;
  } cases[] = {
      {0x00, files}, {0x01, files}, {0x02, files}, {0x04, files}, {0x08, files}, {0x0E, files}, {0x20, files},
      {0x2F, files}, {0x10, all},   {0x11, all},   {0x16, all},   {0x3F, all},   {0xFF, all},   {0xFFEF, files},
  };
  // Only bit 10h changes the result: FFEFh has every other bit set and still finds just the files.
  for (const Case& c : cases) {
    EXPECT_EQ(Find("C:\\WORK\\*.*", c.mask), c.found) << "mask " << std::hex << c.mask;
    EXPECT_EQ(last_, static_cast<std::uint16_t>(DosError::NoMoreFiles)) << "mask " << std::hex << c.mask;
  }
}

TEST_F(Int21Search, OneNameIsFoundOnlyWhenItsAttributeMatches) {
  tmp_.Write("WORK/RO.TXT");
  fs::permissions(tmp_.path() / "WORK/RO.TXT", fs::perms::owner_read);
  fs::create_directory(tmp_.path() / "WORK/SUB");
  struct Case {
    const char* pattern;
    std::uint16_t mask;
    Names found;
  } cases[] = {
      {"C:\\WORK\\SUB", 0x00, {}},
      {"C:\\WORK\\SUB", 0x01, {}},
      {"C:\\WORK\\SUB", 0x10, {"SUB"}},
      {"C:\\WORK\\RO.TXT", 0x00, {"RO.TXT"}},
      {"C:\\WORK\\RO.TXT", 0x10, {"RO.TXT"}},
      {"C:\\WORK\\..", 0x00, {}},
      {"C:\\WORK\\..", 0x10, {".."}},
      {"C:\\WORK\\S*", 0x00, {}},
      {"C:\\WORK\\S*", 0x10, {"SUB"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.pattern, c.mask), c.found) << c.pattern << " mask " << std::hex << c.mask;
    // A search that finds nothing fails at find first with FileNotFound; one that found something
    // ends at find next with NoMoreFiles.
    const DosError end = c.found.empty() ? DosError::FileNotFound : DosError::NoMoreFiles;
    EXPECT_EQ(last_, static_cast<std::uint16_t>(end)) << c.pattern << " mask " << std::hex << c.mask;
  }
}

// Find next goes on with the mask of find first, whatever cx holds then.
TEST_F(Int21Search, FindNextKeepsTheMaskOfFindFirst) {
  tmp_.Write("WORK/A.TXT");
  tmp_.Write("WORK/B.TXT");
  fs::create_directory(tmp_.path() / "WORK/SUB");
  // If find next read cx, this search would go on to list SUB, and the one after it would lose it.
  EXPECT_EQ(Find("C:\\WORK\\*.*", 0x00, 0x10), (Names{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Find("C:\\WORK\\*.*", 0x10, 0x00), (Names{".", "..", "A.TXT", "B.TXT", "SUB"}));
}

}  // namespace
}  // namespace vor::host
