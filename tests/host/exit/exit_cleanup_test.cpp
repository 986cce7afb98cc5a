// What every end clears away: the interrupted pass's extracted tree, the
// run's helpers with their directories, and the null file.

#include "host/exit/exit_cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "host/child/spawn.h"
#include "host/exit/stop_process.h"
#include "tests/support/temp_dir.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every path below `top`, relative to it; links are not followed.
std::set<std::string> Listing(const fs::path& top) {
  // Errors go into ec and end the loop, so a missing top, or one that is a plain file, gives an
  // empty set. If top is itself a link it is entered, which is why the case with the swapped link
  // expects KEEP.TXT.
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.insert(fs::relative(it->path(), top).string());
  return out;
}

// One state of VRO-DIR before the pass, what the pass then does to it, and what may remain after
// the clean-up.
struct TreeCase {
  const char* what;
  std::function<void(TempDir&)> before;  // TempPath (VRO-DIR) as the pass finds it
  std::function<void(TempDir&)> pass;    // what the pass extracts before it is cut short
  bool gone;                             // VRO-DIR removed whole
  std::set<std::string> left;            // otherwise what stays in it
};

TEST(ExitCleanup, RemovesWhatTheInterruptedPassExtractedAndNothingElse) {
  const auto extract = [](TempDir& d) {
    d.Write("VRO-DIR/F.TXT", "f");
    chmod(d.Write("VRO-DIR/RO.TXT", "r").c_str(), 0444);
    d.Write("VRO-DIR/D/IN.TXT", "i");
    chmod((d.path() / "VRO-DIR/D/IN.TXT").c_str(), 0444);
    // The directory loses its write permission last, since its file could not be created
    // afterwards. The clean-up has to remove both all the same.
    chmod((d.path() / "VRO-DIR/D").c_str(), 0555);
    // Links lead outside; what they point at must stay.
    fs::create_directory_symlink(d.path() / "OUTSIDE", d.path() / "VRO-DIR/TODIR");
    fs::create_directories(d.path() / "VRO-DIR/E");
    fs::create_symlink(d.path() / "OUTSIDE/KEEP.TXT", d.path() / "VRO-DIR/E/TOFILE");
  };
  // When the directory was there first, a new file goes only if it is writable. NEWDIR disappears
  // with its contents, while NEWDIR2 stays because the read-only file in it stays.
  const TreeCase cases[] = {
      {"absent when the pass began: all of it is the run's", [](TempDir&) {}, extract, true, {}},
      {"a directory already: only what came since and is not read-only",
       [](TempDir& d) {
         d.Write("VRO-DIR/OLD.TXT", "o");
         chmod(d.Write("VRO-DIR/OLDRO.TXT", "o").c_str(), 0444);
         d.Write("VRO-DIR/SUB/OLD2.TXT", "o");
       },
       [](TempDir& d) {
         d.Write("VRO-DIR/NEW.TXT", "n");
         chmod(d.Write("VRO-DIR/NEWRO.TXT", "n").c_str(), 0444);
         d.Write("VRO-DIR/SUB/NEW2.TXT", "n");
         d.Write("VRO-DIR/NEWDIR/X/Y.TXT", "n");
         chmod(d.Write("VRO-DIR/NEWDIR2/RO.TXT", "n").c_str(), 0444);
       },
       false,
       {"OLD.TXT", "OLDRO.TXT", "SUB", "SUB/OLD2.TXT", "NEWRO.TXT", "NEWDIR2", "NEWDIR2/RO.TXT"}},
      {"a link put in its place during the pass is not followed",
       [](TempDir&) {},
       [](TempDir& d) { fs::create_directory_symlink(d.path() / "OUTSIDE", d.path() / "VRO-DIR"); },
       false,
       {"KEEP.TXT"}},
      {"a file when the pass began is not the run's",
       [](TempDir& d) { d.Write("VRO-DIR", "mine"); },
       [](TempDir&) {},
       false,
       {}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("OUTSIDE/KEEP.TXT", "keep");
    const fs::path top = d.path() / "VRO-DIR";
    c.before(d);
    // The call has to fall between the two steps: what exists at this moment counts as the user's,
    // and what appears later as the run's.
    exit_cleanup::ExtractionBegins(top.string());
    c.pass(d);
    exit_cleanup::ClearUp(false);
    EXPECT_EQ(d.Read("OUTSIDE/KEEP.TXT"), "keep");
    EXPECT_EQ(Listing(d.path() / "OUTSIDE"), std::set<std::string>{"KEEP.TXT"});
    if (c.gone) {
      // The status is taken without following links, so a link left in place of the directory is
      // seen as itself.
      EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    } else {
      EXPECT_TRUE(fs::exists(fs::symlink_status(top)));
      EXPECT_EQ(Listing(top), c.left);
    }
  }
}

TEST(ExitCleanup, APassThatEndedKeepsWhatItLeftAndOnlyAnAbnormalEndDeletesTheNullFile) {
  TempDir d;
  const fs::path top = d.path() / "VRO-DIR";
  exit_cleanup::ExtractionBegins(top.string());
  d.Write("VRO-DIR/STUCK.TXT", "s");
  // Once the pass has ended, the tree no longer counts as interrupted, and STUCK.TXT survives both
  // kinds of clean-up.
  exit_cleanup::ExtractionEnds();
  const fs::path nullFile = d.Write("VOR.PRO");
  exit_cleanup::SetNullFile(nullFile.string());

  exit_cleanup::ClearUp(false);
  EXPECT_TRUE(fs::exists(top / "STUCK.TXT"));
  EXPECT_TRUE(fs::exists(nullFile)) << "the normal end deletes it by its own rule";
  exit_cleanup::ClearUp(true);
  EXPECT_FALSE(fs::exists(nullFile));
  d.Write("VOR.PRO");
  // The earlier call dropped the registered path, so a new file of the same name is not touched.
  exit_cleanup::ClearUp(true);
  EXPECT_TRUE(fs::exists(nullFile)) << "what was cleared is forgotten";
}

// A stand-in for the run's scan daemon: a child that keeps running, once
// it has set itself up (`setup`).
pid_t StandIn(TempDir& d, const std::string& setup, const std::string& body) {
  const fs::path ready = d.path() / "ready";
  // The script creates the ready file only after its setup. Without that, a signal could arrive
  // before the trap is in place and the case would test nothing.
  const fs::path script = d.Script("daemon", setup + ": > '" + ready.string() + "'\n" + body);
  const Spawned s = Spawn(script, {script.string()});
  EXPECT_FALSE(s.failure);
  while (!fs::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return s.pid;
}

// ECHILD from waitpid means the child has already been collected, and signal 0 then finds no
// process under that number. A zombie would fail this check, as waitpid would still return it.
bool Reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD && kill(pid, 0) != 0; }

TEST(ExitCleanup, EndsTheRunsHelpersAndRemovesTheirPrivateDirectories) {
  struct Case {
    const char* what;
    std::string setup;
    std::string body;
    bool withStop;
  };
  for (const Case& c : {Case{"ends on SIGTERM", "", "exec sleep 1000\n", false},
                        Case{"ignores SIGTERM", "trap '' TERM\n", "while :; do sleep 1; done\n", false},
                        Case{"has a stop of its own", "", "exec sleep 1000\n", true}}) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const pid_t pid = StandIn(d, c.setup, c.body);
    const fs::path priv = d.path() / "private";
    // A read-only file below the private directory must not keep the directory from being removed.
    chmod(d.Write("private/db/sigs.hdb", "x").c_str(), 0444);
    d.Write("private/clamd.sock");
    chmod(priv.c_str(), 0700);
    int stops = 0;
    // With no stop function, ClearUp has to end the process itself, and the case that ignores
    // SIGTERM shows that one polite request is not enough.
    exit_cleanup::Helper helper{pid, priv.string(), {}};
    if (c.withStop)
      helper.stop = [&] {
        // The count shows that the helper's own stop is called exactly once.
        ++stops;
        StopProcess(pid);
      };
    exit_cleanup::AddHelper(helper);

    // Helpers are ended on a normal end too, unlike the null file.
    exit_cleanup::ClearUp(false);
    EXPECT_TRUE(Reaped(pid));
    EXPECT_FALSE(fs::exists(priv));
    EXPECT_EQ(stops, c.withStop ? 1 : 0);
  }
}

TEST(ExitCleanup, AHelperItsOwnerStoppedIsLeftAlone) {
  TempDir d;
  const pid_t pid = StandIn(d, "", "exec sleep 1000\n");
  // The token names this entry, so that the owner can withdraw it before the clean-up runs.
  const int token = exit_cleanup::AddHelper({pid, (d.path() / "private").string(), {}});
  d.Write("private/kept");
  exit_cleanup::RemoveHelper(token);
  exit_cleanup::ClearUp(true);
  // Signal 0 delivers nothing and only tests that the process is still there.
  EXPECT_EQ(kill(pid, 0), 0);
  EXPECT_TRUE(fs::exists(d.path() / "private/kept"));
  // The clean-up left the process running, so the test must end and collect it.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace vor::host
