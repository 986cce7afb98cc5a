#include "host/exit/stop_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace vor::host {

namespace {

enum class State { Running, Ended, Gone };

State Check(pid_t pid, int& status) {
  int raw = 0;
  const pid_t r = waitpid(pid, &raw, WNOHANG);
  if (r == pid) {
    status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
    return State::Ended;
  }
  if (r < 0 && errno == ECHILD) return kill(pid, 0) == 0 ? State::Running : State::Gone;
  return State::Running;
}

}  // namespace

int StopProcess(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return -1;
  int status = -1;
  kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  for (;;) {
    const State s = Check(pid, status);
    if (s != State::Running) return status;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

}  // namespace vor::host
