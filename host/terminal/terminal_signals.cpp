#include "host/terminal/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/exit/exit_signals.h"
#include "host/write_fully.h"

namespace vor::host::terminal_signals {
namespace {

// The signals that end VOR are the exit module's; these are held off
// with them, so that neither handler meets the other's half-done work.
constexpr std::array kAll{SIGTSTP, SIGWINCH, SIGCONT};
constexpr std::array kEnding{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM};

volatile sig_atomic_t g_owned = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
termios g_asFound{};
char g_restore[512];
volatile size_t g_restoreLen = 0;
char g_below[64];
volatile size_t g_belowLen = 0;
struct sigaction g_previous[kAll.size()];

void Wake() { exit_signals::Wake(); }

// The terminal as found, the cursor at the start of the next row, where
// the shell's words go on below VOR's screen.
void HandBack() {
  if (!g_owned) return;
  WriteFully(STDOUT_FILENO, std::string_view(g_restore, g_restoreLen));
  WriteFully(STDOUT_FILENO, "\r\n");
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_asFound);
}

// The same for the end, with the cursor below the frame's last row.
void HandBackAtEnd() {
  if (!g_owned) return;
  g_owned = 0;
  WriteFully(STDOUT_FILENO, std::string_view(g_restore, g_restoreLen));
  WriteFully(STDOUT_FILENO, std::string_view(g_below, g_belowLen));
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_asFound);
}

void Catch(int sig, void (*fn)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  for (int s : kAll) sigaddset(&sa.sa_mask, s);
  for (int s : kEnding) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

void OnStop(int sig) {
  const int saved = errno;
  HandBack();
  exit_signals::RaiseDefault(sig);  // stops here until continued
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
  for (int s : kEnding) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old);
  fn();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void Install(const termios& asFound) {
  // The ending signals too, where the entry point has not caught them yet.
  if (exit_signals::WakeFd() < 0) exit_signals::Install();
  Quietly([&] {
    g_asFound = asFound;
    g_owned = 0;
    g_restoreLen = 0;
    g_belowLen = 0;
    for (size_t i = 0; i < kAll.size(); ++i) {
      const int s = kAll[i];
      Catch(s, s == SIGTSTP ? OnStop : OnNote, &g_previous[i]);
    }
  });
  exit_signals::SetHandBack(HandBackAtEnd);
}

void Uninstall() {
  exit_signals::SetHandBack(nullptr);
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

void SetBelowBytes(std::string_view bytes) {
  Quietly([&] {
    const size_t n = std::min(bytes.size(), sizeof g_below);
    std::memcpy(g_below, bytes.data(), n);
    g_belowLen = n;
  });
}

int WakeFd() { return exit_signals::WakeFd(); }

Noted Take() {
  exit_signals::Drain();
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
