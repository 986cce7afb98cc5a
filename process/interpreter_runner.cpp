#include "process/interpreter_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "control/trap.h"
#include "host/dos/dos_drives.h"
#include "host/dos/dos_resolve.h"

extern char** environ;

namespace vor {

namespace fs = std::filesystem;

namespace {

bool Executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// DOS error 8 (too little memory) is error 7; any other failure to start
// the interpreter is error 5.
[[noreturn]] void RaiseSpawnError(int err) { Trap::Raise(err == ENOMEM || err == EAGAIN ? 7 : 5); }

// As system() does: Ctrl-C and Ctrl-\ belong to the child while it runs.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

// The child starts with every signal at its default and none blocked,
// whatever VOR has set for itself.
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

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Spawns `program` with the tail as its one argument (none when empty).
pid_t Spawn(const fs::path& program, const std::string& tail,
            const posix_spawn_file_actions_t* actions) {
  SpawnAttributes attr;
  std::string name = program.string();
  char* argv[] = {name.data(), tail.empty() ? nullptr : const_cast<char*>(tail.c_str()), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), actions, attr.get(), argv, environ);
  if (err != 0) RaiseSpawnError(err);
  return pid;
}

void Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

fs::path RunningProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

}  // namespace

std::optional<fs::path> OwnInterpreter(const fs::path& program) {
  const fs::path dir = program.parent_path();
  for (const fs::path& candidate : {dir / "COMMAND", dir / ".." / "libexec" / "vor" / "COMMAND"})
    if (Executable(candidate)) return candidate.lexically_normal();
  return std::nullopt;
}

std::optional<fs::path> InterpreterPath() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr) return OwnInterpreter(RunningProgram());
  const std::string_view named = comspec;
  if (named.empty()) return std::nullopt;
  if (named.front() == '/') return fs::path(named);
  const host::ResolvedPath found = host::Resolve(host::HostDrives(), named);
  if (found.status != host::PathStatus::Ok || found.isDirectory) return std::nullopt;
  return fs::path(found.host);
}

void InterpreterRunner::Start(const std::string& tail) {
  const std::optional<fs::path> program = InterpreterPath();
  if (!program) Trap::Raise(5);
  if (tail.empty())
    RunInteractive(*program);
  else
    RunTeletype(*program, tail);
}

void InterpreterRunner::RunTeletype(const fs::path& program, const std::string& tail) {
  int masterFd = -1, slaveFd = -1;
  struct winsize size {};
  size.ws_row = kRows;
  size.ws_col = kCols;
  if (openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) RaiseSpawnError(errno);
  Fd master(masterFd), slave(slaveFd);
  // Neither end may leak into the child beyond its three standard files.
  fcntl(masterFd, F_SETFD, FD_CLOEXEC);
  fcntl(slaveFd, F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, slaveFd, fd);

  IgnoreInterrupts quiet;
  pid_t pid = 0;
  try {
    pid = Spawn(program, tail, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  slave.Close();  // the end of output is when the last writer closes its side

  // Read until every writer is gone. A child that has exited while
  // something it started still holds the terminal ends the command once
  // nothing more is waiting.
  bool exited = false;
  char buf[4096];
  for (;;) {
    pollfd p{masterFd, POLLIN, 0};
    const int ready = poll(&p, 1, exited ? 0 : 200);
    if (ready < 0) {
      if (errno != EINTR) break;
      screen_.Show();  // a stop and continue wants the screen back
      continue;
    }
    if (ready == 0) {
      if (exited) break;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        pid = 0;
      }
      continue;
    }
    const ssize_t got = read(masterFd, buf, sizeof buf);
    if (got > 0) {
      screen_.Teletype(std::string_view(buf, static_cast<size_t>(got)));
      screen_.Show();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // end of file, or EIO once the terminal's other side is closed
  }
  if (pid != 0) Reap(pid);
  screen_.Show();
}

void InterpreterRunner::RunInteractive(const fs::path& program) {
  // What VOR printed (the shell box) must be on the terminal above the
  // interpreter's prompt.
  screen_.Show();
  Console& console = screen_.console();
  console.Suspend();
  struct TakeBack {
    Screen& screen;
    ~TakeBack() { screen.console().Resume(screen.Model()); }
  } takeBack{screen_};
  IgnoreInterrupts quiet;
  Reap(Spawn(program, {}, nullptr));
}

}  // namespace vor
