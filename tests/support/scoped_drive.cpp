#include "tests/support/scoped_drive.h"

#include <string>

#include "host/dos/dos_drives.h"

namespace vor::testing {

ScopedDrive::ScopedDrive(char letter, const std::filesystem::path& root) {
  env_.emplace((std::string("VOR_DRIVE_") + letter).c_str(), root.string());
  host::ReloadDrives();
}

ScopedDrive::~ScopedDrive() {
  env_.reset();
  host::ReloadDrives();
}

}  // namespace vor::testing
