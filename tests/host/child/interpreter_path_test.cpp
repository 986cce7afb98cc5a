#include "host/child/interpreter_path.h"

#include <gtest/gtest.h>

#include "generated/install_dirs.h"
#include "tests/support/temp_dir.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Installed, it is where the configured LIBEXECDIR/vor is from the
// program's directory (../libexec/vor by default, ../lib/vor/vor with
// LIBEXECDIR=lib/vor).
TEST(OwnInterpreter, IsFoundBesideTheProgramElseInLibexecVor) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin" / "vor";
  fs::create_directories(bin.parent_path());
  EXPECT_FALSE(OwnInterpreter(bin));

  const fs::path tools = (fs::path("bin") / kToolDirFromProgram).lexically_normal();
  const fs::path installed = dir.Write((tools / "COMMAND").string(), "#!/bin/sh\n");
  fs::permissions(installed, fs::perms::owner_all);
  EXPECT_EQ(OwnInterpreter(bin), installed);

  const fs::path beside = dir.Write("bin/COMMAND", "#!/bin/sh\n");
  EXPECT_EQ(OwnInterpreter(bin), installed);  // not executable: passed over
  fs::permissions(beside, fs::perms::owner_all);
  EXPECT_EQ(OwnInterpreter(bin), beside);
}

}  // namespace
}  // namespace vor::host
