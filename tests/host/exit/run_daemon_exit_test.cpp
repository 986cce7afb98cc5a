// The run's real ClamAV daemon, registered as the run's pass would have
// it: every end that clears up leaves no daemon and no private directory.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "host/exit/exit_cleanup.h"
#include "host/scan_daemon/run_daemon.h"
#include "tests/support/temp_dir.h"

namespace vor::host {
namespace {

namespace fs = std::filesystem;

TEST(RunDaemonAtTheEnd, AnEndThatClearsUpStopsTheDaemonAndRemovesItsDirectory) {
  testing::TempDir root;
  RunDaemonOptions options;
  options.signatures = VOR_TEST_SIGNATURES;
  options.temp_root = root.path().string();
  std::string error;
  std::unique_ptr<RunDaemon> daemon = RunDaemon::Start(options, error);
  ASSERT_TRUE(daemon) << error;
  if (!daemon->spawned()) GTEST_SKIP() << "clamd could not be started: " << RunDaemonStartError(daemon->directory());
  const pid_t pid = daemon->pid();
  const std::string dir = daemon->directory();
  ASSERT_TRUE(fs::is_directory(dir));

  RunDaemon* d = daemon.get();
  exit_cleanup::AddHelper({pid, dir, [d] { d->Stop(); }});
  exit_cleanup::ClearUp(true);

  EXPECT_FALSE(kill(pid, 0) == 0 || errno != ESRCH) << "the daemon outlived the end";
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace vor::host
