// Starts a run's ClamAV daemon as VOR does, for the tests and the
// benchmark, and stops it on the way out, SIGTERM and SIGINT included.
//   with_run_daemon [--program CLAMD] COMMAND ARGS...
//     runs the command with the daemon announced; exits with its status.
//   with_run_daemon [--program CLAMD]
//     prints "DIRECTORY PID" and holds the daemon until standard input ends.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/scan_daemon/run_daemon.h"

extern char** environ;

namespace {

vor::host::RunDaemonHandle* g_handle = nullptr;

void OnSignal(int sig) {
  if (g_handle) vor::host::StopRunDaemonSignalSafe(*g_handle);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  vor::host::RunDaemonOptions options;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--program") == 0) {
    options.program = argv[2];
    first = 3;
  }
  std::string error;
  auto daemon = vor::host::RunDaemon::Start(options, error);
  if (!daemon) {
    std::fprintf(stderr, "with_run_daemon: %s\n", error.c_str());
    return 125;
  }
  g_handle = &daemon->handle();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  daemon->Announce();
  if (first >= argc) {
    std::printf("%s %d\n", daemon->directory().c_str(), static_cast<int>(daemon->pid()));
    std::fflush(stdout);
    char buf[256];
    while (read(0, buf, sizeof buf) > 0) {
    }
    return 0;
  }
  pid_t child = -1;
  if (int r = posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ); r != 0) {
    std::fprintf(stderr, "with_run_daemon: %s: %s\n", argv[first], std::strerror(r));
    return 127;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  daemon->Stop();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
