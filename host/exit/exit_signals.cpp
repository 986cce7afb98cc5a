#include "host/exit/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "host/exit/interrupted.h"

namespace vor::host::exit_signals {
namespace {

constexpr std::array kCaught{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_pending = 0;
volatile sig_atomic_t g_unwound = 0;
unsigned g_grace = 5;
HandBack volatile g_handBack = nullptr;
char g_nullFile[4096];
struct HelperSlot {
  int token;
  pid_t pid;
  SafeStop stop;
  void* arg;
};
HelperSlot g_helpers[8];

// Everything this module's handlers touch is changed with them held off.
template <typename Fn>
void Quietly(Fn fn) {
  sigset_t set, old;
  sigemptyset(&set);
  for (int s : kCaught) sigaddset(&set, s);
  sigaddset(&set, SIGALRM);
  sigprocmask(SIG_BLOCK, &set, &old);
  fn();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// What an end that cannot wait for the unwind still does; only what is
// safe in a handler.
void LastRites() {
  if (HandBack fn = g_handBack) fn();
  if (g_nullFile[0] != '\0') unlink(g_nullFile);
  for (const HelperSlot& h : g_helpers) {
    if (h.token == 0) continue;
    if (h.stop != nullptr)
      h.stop(h.arg);
    else if (h.pid > 0)
      kill(h.pid, SIGKILL);
  }
}

[[noreturn]] void EndNow(int sig) {
  LastRites();
  DieBy(sig);
}

// An exception that left a destructor or a noexcept function: the same
// as one that reached the entry point, as far as can still be done.
[[noreturn]] void OnTerminate() {
  LastRites();
  const char* what = "";
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "VOR: stopped by an unexpected failure%s%s\n", *what ? ": " : "", what);
  std::fflush(stderr);
  _exit(2);
}

void OnSignal(int sig) {
  const int saved = errno;
  if (g_pending == 0 && g_unwound == 0) {
    g_pending = sig;
    Wake();
    alarm(g_grace);
    errno = saved;
    return;
  }
  EndNow(g_pending != 0 ? g_pending : sig);
}

void OnGraceOver(int) { EndNow(g_pending != 0 ? g_pending : SIGTERM); }

void Catch(int sig, void (*fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  for (int s : kCaught) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGALRM);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void Install(unsigned graceSeconds) {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  Quietly([&] {
    g_grace = graceSeconds == 0 ? 1 : graceSeconds;
    for (int s : kCaught) Catch(s, OnSignal);
    Catch(SIGALRM, OnGraceOver);
  });
  std::set_terminate(OnTerminate);
}

int WakeFd() { return g_pipe[0]; }

void Wake() {
  if (g_pipe[1] < 0) return;
  const char b = 1;
  [[maybe_unused]] ssize_t w = write(g_pipe[1], &b, 1);
}

void Drain() {
  if (g_pipe[0] < 0) return;
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

int Pending() { return g_pending; }

void ThrowIfPending() {
  if (const int sig = g_pending) throw Interrupted{sig};
}

void Unwound() {
  Quietly([] {
    g_unwound = 1;
    alarm(0);
  });
}

void RaiseDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void DieBy(int sig) {
  RaiseDefault(sig);
  _exit(128 + sig);
}

void SetHandBack(HandBack fn) {
  Quietly([&] { g_handBack = fn; });
}

void SetNullFile(const std::string& path) {
  Quietly([&] {
    // A path that does not fit is not kept: half of it could name another file.
    if (path.size() < sizeof g_nullFile) {
      std::memcpy(g_nullFile, path.c_str(), path.size() + 1);
    } else {
      g_nullFile[0] = '\0';
    }
  });
}

void AddHelper(int token, pid_t pid, SafeStop stop, void* arg) {
  Quietly([&] {
    for (HelperSlot& slot : g_helpers)
      if (slot.token == 0) {
        slot = {token, pid, stop, arg};
        return;
      }
  });
}

void RemoveHelper(int token) {
  Quietly([&] {
    for (HelperSlot& slot : g_helpers)
      if (slot.token == token) slot = {};
  });
}

}  // namespace vor::host::exit_signals
