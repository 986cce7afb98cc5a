/*
 * Checks how FindProgram turns a command word into a host path, given a tools directory and a
 * colon-separated search path. Both tests build small executable scripts in a temporary directory,
 * pass its subdirectories as the places to search, and compare the path that comes back, or
 * nullopt when nothing qualifies.
 */
#include "host/command/program_search.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vor::command {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

fs::path Program(const TempDir& dir, const std::string& relative) {
  fs::path p = dir.Write(relative, "#!/bin/sh\n");
  // The execute bit is set by hand because the search passes over a file without it.
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

TEST(FindProgram, TheToolsComeFirstWithoutRegardToCaseThenPath) {
  TempDir dir;
  const fs::path tool = Program(dir, "tools/PKZIP");
  // The same name also stands on the path, so getting the tool back shows that the tools directory
  // is searched first.
  const fs::path early = Program(dir, "early/PKZIP");
  const fs::path scan = Program(dir, "late/SCAN");
  const fs::path lower = Program(dir, "late/echo");
  Program(dir, "tools/VOR");  // not a tool, though beside them
  const std::string path = (dir.path() / "early").string() + ":" + (dir.path() / "late").string();
  const fs::path tools = dir.path() / "tools";

  EXPECT_EQ(FindProgram("PKZIP", tools, path), tool);
  EXPECT_EQ(FindProgram("pkzip", tools, path), tool);
  EXPECT_EQ(FindProgram("PkZip.Exe", tools, path), tool);
  // A tool missing from the tool directory is looked for on PATH.
  EXPECT_EQ(FindProgram("scan", tools, path), std::nullopt);  // host names keep their case...
  EXPECT_EQ(FindProgram("SCAN", tools, path), scan);
  EXPECT_EQ(FindProgram("ECHO", tools, path), lower);  // ...but a lower-case one is found
  EXPECT_EQ(FindProgram("VOR", tools, path), std::nullopt);
  EXPECT_EQ(FindProgram("PKUNZIP", tools, path), std::nullopt);
  EXPECT_EQ(FindProgram("", tools, path), std::nullopt);
}

TEST(FindProgram, PassesOverWhatCannotBeRunAndTakesAHostPathAsItStands) {
  TempDir dir;
  dir.Write("a/prog", "not executable");
  fs::create_directories(dir.path() / "b" / "prog");  // a directory
  const fs::path real = Program(dir, "c/prog");
  // The two unusable candidates come before the good one, so the search has to go on past them.
  const std::string path =
      (dir.path() / "a").string() + ":" + (dir.path() / "b").string() + ":" + (dir.path() / "c").string();
  EXPECT_EQ(FindProgram("prog", dir.path(), path), real);
  EXPECT_EQ(FindProgram(real.string(), dir.path(), ""), real);
  // Naming the non-executable file outright gives nothing, even though c/prog is on the path: no
  // search follows.
  EXPECT_EQ(FindProgram((dir.path() / "a" / "prog").string(), dir.path(), path), std::nullopt);
}

}  // namespace
}  // namespace vor::command
