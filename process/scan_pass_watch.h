#pragma once
// Told when the scan pass begins extracting and when it is done, so that
// an exit in between (SIGTERM, SIGHUP, a fatal stop) can clear away the
// tree the pass extracted.

#include <string>

namespace vor {

class ScanPassWatch {
 public:
  virtual ~ScanPassWatch() = default;
  // `tempPath` (a DOS path) was a plain directory already, or missing:
  // then everything under it is the run's own.
  virtual void PassBegan(const std::string& tempPath, bool tempPathExisted) = 0;
  virtual void PassEnded() = 0;
};

}  // namespace vor
