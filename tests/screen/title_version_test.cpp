#include <gtest/gtest.h>

#include <string>

#include "generated/version.h"
#include "screen/screen.h"
#include "tests/support/test_console.h"

namespace vor {
namespace {

// The title bar keeps its own fixed text; the version in it must be the
// one that --version, the manual and the package give.
TEST(TitleBar, ShowsTheProjectsOneVersion) {
  testing::TestConsole console;
  Trap trap;
  Screen screen{console, trap};
  screen.DrawTitle();
  EXPECT_EQ(testing::RowText(screen.Model(), 2, 7, 26), std::string("  VOR - Marrowby   v") + kVersion + "  ");
}

}  // namespace
}  // namespace vor
