#include "host/child/interpreter_path.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(OwnInterpreter, IsFoundBesideTheProgramElseInLibexecVor) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin" / "vor";
  fs::create_directories(bin.parent_path());
  EXPECT_FALSE(OwnInterpreter(bin));

  const fs::path installed = dir.Write("libexec/vor/COMMAND", "#!/bin/sh\n");
  fs::permissions(installed, fs::perms::owner_all);
  EXPECT_EQ(OwnInterpreter(bin), installed);

  const fs::path beside = dir.Write("bin/COMMAND", "#!/bin/sh\n");
  EXPECT_EQ(OwnInterpreter(bin), installed);  // not executable: passed over
  fs::permissions(beside, fs::perms::owner_all);
  EXPECT_EQ(OwnInterpreter(bin), beside);
}

}  // namespace
}  // namespace vor::host
