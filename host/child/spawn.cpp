#include "host/child/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace vor::host {

namespace {

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void Dup2(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

IgnoreInterrupts::IgnoreInterrupts() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt_);
  sigaction(SIGQUIT, &ignore, &oldQuit_);
}

IgnoreInterrupts::~IgnoreInterrupts() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGQUIT, &oldQuit_, nullptr);
}

SpawnFailure FailureFor(int err) {
  return err == ENOMEM || err == EAGAIN ? SpawnFailure::TooLittleMemory : SpawnFailure::CannotStart;
}

Spawned Spawn(const std::filesystem::path& program, const std::vector<std::string>& argv, int stdio) {
  SpawnAttributes attr;
  FileActions actions;
  if (stdio >= 0)
    for (int fd = 0; fd <= 2; ++fd) actions.Dup2(stdio, fd);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  Spawned spawned;
  const int err = posix_spawn(&spawned.pid, program.c_str(), actions.get(), attr.get(),
                              pointers.data(), environ);
  if (err != 0) spawned.failure = FailureFor(err);
  return spawned;
}

int ExitStatus(int waitStatus) {
  return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return ExitStatus(status);
}

}  // namespace vor::host
