#pragma once
// Which engine SCAN uses, in this order: the daemon VOR_CLAMD_SOCKET names;
// the system's daemon, when VOR_SCAN_DB is unset and its socket answers;
// the daemon of the run (VOR_RUN_CLAMD), waited for while it loads;
// libclamav in this process.

#include <functional>
#include <memory>
#include <string>

#include "tools/scan/scanner.h"

namespace vor::tools {

using Notice = std::function<void(const std::string&)>;

struct EngineWait {
  int notice_after_ms = 1000;             // then one line that the signatures are loading
  int give_up_after_ms = 15 * 60 * 1000;  // a daemon that loads for ever
};

// The engine, or nothing with `error` saying why no scan can be made.
// `notice` gets the lines SCAN prints on the way (loading, falling back).
std::unique_ptr<Scanner> ChooseEngine(const Notice& notice, std::string& error, const EngineWait& wait = {});

}  // namespace vor::tools
