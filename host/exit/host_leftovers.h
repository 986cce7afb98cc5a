#pragma once
// The run's leftovers told to the exit clean-up, DOS paths resolved to
// the host paths the tools will use.

#include "host/dos/dos_drives.h"
#include "host/dos/dos_resolve.h"
#include "host/exit/exit_cleanup.h"
#include "process/leftovers.h"

namespace vor::host {

class HostLeftovers : public Leftovers {
 public:
  void ExtractionBegins(const std::string& tempPath) override {
    const ResolvedPath where = ResolveForCreate(HostDrives(), tempPath);
    if (where.status == PathStatus::Ok) exit_cleanup::ExtractionBegins(where.host);
  }
  void ExtractionEnds() override { exit_cleanup::ExtractionEnds(); }
};

}  // namespace vor::host
