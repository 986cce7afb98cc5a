#pragma once
// Drive C: on a temporary directory, and trees laid out on it as PKUNZIP
// would have left them.

#include <filesystem>
#include <memory>
#include <string>

#include "host/dos/dos_drives.h"
#include "tests/process/pass_fixture.h"
#include "tests/support/scoped_drive.h"
#include "tests/support/temp_dir.h"

namespace vor::testing {

struct TreeTest : PassTest {
  TempDir drive;  // C:\ .
  ScopedDrive driveC{'C', drive.path()};
  std::unique_ptr<ChangeDir> in;

  // Makes `relative` (below C:\) the current directory.
  void WorkIn(const std::string& relative) {
    std::filesystem::create_directories(drive.path() / relative);
    in = std::make_unique<ChangeDir>(drive.path() / relative);
  }
  std::filesystem::path Host(const std::string& relative) const { return drive.path() / relative; }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

  // README.TXT, and A holding A.TXT and the empty X, then the empty B.
  void ExampleTree(const std::string& top) {
    drive.Write(top + "/README.TXT", "readme");
    drive.Write(top + "/A/A.TXT", "a");
    std::filesystem::create_directories(Host(top + "/A/X"));
    std::filesystem::create_directories(Host(top + "/B"));
  }

  void AllOptionsOn() {
    vor.state.settings.ScanAll = "Yes";
    vor.state.settings.SkipMemCheck = "Yes";
    vor.state.settings.SkipReport = "No";
  }
};

}  // namespace vor::testing
