#pragma once
// The scanning limits, one table for both engines: libclamav in SCAN's own
// process and the daemon a run starts, so the two give the same verdicts.
// File and scan size are raised to what libclamav can take; a file past a
// limit is reported (Heuristics.Limits.Exceeded) and counts as not scanned.

#include <cstdint>

namespace vor::host {

struct ScanLimit {
  const char* option;  // the clamd.conf name
  std::uint64_t value;
};

// clamd takes no larger file size than this, whatever it is given.
inline constexpr std::uint64_t kLargestScannableFile = 2147483645;

inline constexpr ScanLimit kScanLimits[] = {
    {"MaxFileSize", kLargestScannableFile},
    {"MaxScanSize", 4294967295},
    {"MaxScanTime", 120000},
    {"MaxRecursion", 17},
    {"MaxFiles", 10000},
    {"MaxEmbeddedPE", 41943040},
    {"MaxHTMLNormalize", 41943040},
    {"MaxHTMLNoTags", 8388608},
    {"MaxScriptNormalize", 20971520},
    {"MaxZipTypeRcg", 1048576},
    {"MaxPartitions", 50},
    {"MaxIconsPE", 100},
    {"MaxRecHWP3", 16},
    {"PCREMatchLimit", 100000},
    {"PCRERecMatchLimit", 2000},
    {"PCREMaxFileSize", 104857600},
};

// The name every engine gives a file that passed a limit.
inline constexpr char kLimitsExceeded[] = "Heuristics.Limits.Exceeded";

}  // namespace vor::host
