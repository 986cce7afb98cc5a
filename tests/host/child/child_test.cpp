// Children on VOR's own terminal and on a pseudo-terminal of their own.

#include <gtest/gtest.h>

#include <string>

#include "host/child/child_process.h"
#include "host/child/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class RecordingSink : public TeletypeSink {
 public:
  void Write(std::string_view bytes) override { output.append(bytes); }
  void Redraw() override {}
  std::string output;
};

TEST(PseudoTerminal, NeitherEndReachesTheChildBeyondItsStandardFiles) {
  TempDir dir;
  // Every file the child holds past 0, 1 and 2, by what it names.
  const fs::path lister = dir.Script("fds",
                                     "for f in /proc/$$/fd/*; do\n"
                                     "  [ \"${f##*/}\" -gt 2 ] && echo \"open: $(readlink \"$f\")\"\n"
                                     "done\n"
                                     "echo listed\n");
  RecordingSink sink;
  const ChildEnd end = RunOnPseudoTerminal(lister, {lister.string()}, 25, 80, sink);
  ASSERT_FALSE(end.failure);
  EXPECT_NE(sink.output.find("listed"), std::string::npos) << sink.output;
  EXPECT_EQ(sink.output.find("/dev/pt"), std::string::npos) << sink.output;
}

TEST(Children, GiveTheirExitStatusOrWhyTheyDidNotStart) {
  TempDir dir;
  struct Case {
    std::string body;
    int status;
  };
  for (const Case& c : {Case{"exit 0\n", 0}, Case{"exit 3\n", 3}, Case{"kill -TERM $$\n", 128 + 15}}) {
    SCOPED_TRACE(c.body);
    const fs::path script = dir.Script("exit", c.body);
    const ChildEnd own = RunChild(script, {script.string()});
    EXPECT_FALSE(own.failure);
    EXPECT_EQ(own.status, c.status);
    RecordingSink sink;
    const ChildEnd pty = RunOnPseudoTerminal(script, {script.string()}, 25, 80, sink);
    EXPECT_FALSE(pty.failure);
    EXPECT_EQ(pty.status, c.status);
  }
  const fs::path missing = dir.path() / "missing";
  EXPECT_EQ(RunChild(missing, {missing.string()}).failure, SpawnFailure::CannotStart);
  RecordingSink sink;
  EXPECT_EQ(RunOnPseudoTerminal(missing, {missing.string()}, 25, 80, sink).failure,
            SpawnFailure::CannotStart);
}

}  // namespace
}  // namespace vor::host
