#pragma once
// A temporary directory as drive C:, the current directory at its root.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/dos/dos_drives.h"
#include "tests/support/scoped_drive.h"
#include "tests/support/temp_dir.h"

namespace vor::testing {

class DriveC : public ::testing::Test {
 protected:
  DriveC() : cd_(tmp_.path()) {
    // Unprivileged children must be able to walk in.
    chmod(tmp_.path().c_str(), 0755);
  }
  const host::Drives& drives() const { return host::HostDrives(); }
  std::string Path(const std::string& rel) const { return (tmp_.path() / rel).string(); }

  TempDir tmp_;
  ChangeDir cd_;
  ScopedDrive driveC_{'C', tmp_.path()};
};

}  // namespace vor::testing
