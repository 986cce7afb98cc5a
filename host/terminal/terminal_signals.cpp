#include "host/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/write_fully.h"

namespace vor::host::terminal_signals {
namespace {

constexpr std::array kFatal{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array kAll{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_owned = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
termios g_asFound{};
char g_restore[512];
volatile size_t g_restoreLen = 0;
char g_cleanup[4096];
struct sigaction g_previous[kAll.size()];

void Wake() {
  const char b = 1;
  [[maybe_unused]] ssize_t w = write(g_pipe[1], &b, 1);
}

// The terminal as found, the cursor at the start of the next row, where
// the shell's words go on below VOR's screen.
void HandBack() {
  if (!g_owned) return;
  WriteFully(STDOUT_FILENO, std::string_view(g_restore, g_restoreLen));
  WriteFully(STDOUT_FILENO, "\r\n");
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_asFound);
}

void RaiseDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void OnFatal(int sig) {
  HandBack();
  if (g_cleanup[0] != '\0') unlink(g_cleanup);
  RaiseDefault(sig);
  _exit(128 + sig);
}

void Catch(int sig, void (*fn)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  for (int s : kAll) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

void OnStop(int sig) {
  const int saved = errno;
  HandBack();
  RaiseDefault(sig);  // stops here until continued
  Catch(SIGTSTP, OnStop, nullptr);
  // In an orphaned process group the kernel drops the stop and no SIGCONT
  // follows; either way VOR must take the terminal back.
  g_continued = 1;
  Wake();
  errno = saved;
}

void OnNote(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) g_resized = 1;
  if (sig == SIGCONT) g_continued = 1;
  Wake();
  errno = saved;
}

// Runs `fn` with the handlers held off.
template <typename Fn>
void Quietly(Fn fn) {
  sigset_t set, old;
  sigemptyset(&set);
  for (int s : kAll) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old);
  fn();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void Install(const termios& asFound) {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  Quietly([&] {
    g_asFound = asFound;
    g_owned = 0;
    g_restoreLen = 0;
    g_cleanup[0] = '\0';
    for (size_t i = 0; i < kAll.size(); ++i) {
      const int s = kAll[i];
      bool fatal = false;
      for (int f : kFatal) fatal |= f == s;
      Catch(s, fatal ? OnFatal : s == SIGTSTP ? OnStop : OnNote, &g_previous[i]);
    }
  });
}

void Uninstall() {
  Quietly([&] {
    g_owned = 0;
    for (size_t i = 0; i < kAll.size(); ++i) sigaction(kAll[i], &g_previous[i], nullptr);
  });
}

void SetRestoreBytes(std::string_view bytes) {
  Quietly([&] {
    const size_t n = std::min(bytes.size(), sizeof g_restore);
    std::memcpy(g_restore, bytes.data(), n);
    g_restoreLen = n;
  });
}

void SetOwned(bool owned) { g_owned = owned ? 1 : 0; }

void SetCleanupFile(const std::string& path) {
  Quietly([&] {
    // A path that does not fit is not kept: half of it could name another file.
    if (path.size() < sizeof g_cleanup) {
      std::memcpy(g_cleanup, path.c_str(), path.size() + 1);
    } else {
      g_cleanup[0] = '\0';
    }
  });
}

int WakeFd() { return g_pipe[0]; }

Noted Take() {
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  Noted n;
  Quietly([&] {
    n.resized = g_resized;
    n.continued = g_continued;
    g_resized = 0;
    g_continued = 0;
  });
  return n;
}

}  // namespace vor::host::terminal_signals
