#pragma once
// The directory search: FindFirst starts it, FindNext goes on, ParseDta
// decodes what was found. The caller's 43-character DtaText is the whole
// state of a search, so any number of searches can be under way.

#include <cstdint>
#include <string>
#include <string_view>

namespace vor::dos {

// The transfer area of one search. A search given up before its end
// (the area goes, or a new search starts in it) frees what DOS keeps for
// it.
struct DtaText : std::string {
  using std::string::string;
  DtaText() = default;
  ~DtaText();
  DtaText(const DtaText&) = delete;
  DtaText& operator=(const DtaText&) = delete;
};

struct DirEntry {
  std::string Name;  // 12 characters, padded with blanks
  std::int16_t Year = 0;
  std::int16_t Month = 0;
  std::int16_t Day = 0;
  std::int16_t Hour = 0;
  std::int16_t Minute = 0;
  std::int16_t TwoSeconds = 0;
  std::int16_t Attribute = 0;
  std::int32_t Size = 0;
};

// done: 0 found, 1 DOS reported failure (no match, no more, no path).
void FindFirst(std::string_view pattern, DtaText& dta, std::int16_t& done);
// done: 0, 1, or 2 when `dta` is not 43 characters (no request made).
void FindNext(DtaText& dta, std::int16_t& done);
void ParseDta(const DtaText& dta, DirEntry& entry);

}  // namespace vor::dos
