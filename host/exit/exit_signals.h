#pragma once
// SIGTERM, SIGHUP, SIGINT and SIGQUIT. The handler only notes the signal
// and writes a byte to the wake-up pipe, which every wait polls; the wait
// then throws Interrupted and the run unwinds. Removing a tree or stopping
// a daemon is not safe inside a handler, so that work waits for the
// unwind. Should the unwind not come (a second signal, or none within the
// grace time), the handler ends the program itself with what is safe
// there: the terminal back, the null file unlinked, the helpers killed,
// then death by the first signal.

#include <sys/types.h>

#include <string>

namespace vor::host::exit_signals {

// Catches the four signals (again: a child's IgnoreInterrupts may have
// set SIGINT aside since) and makes the pipe; throws std::runtime_error
// when the pipe cannot be made. `graceSeconds` bounds the wait for the
// unwind. Also std::terminate, for an exception that can reach no catch:
// the same end from here, then one line on standard error and status 2.
void Install(unsigned graceSeconds = 5);

// The read end of the wake-up pipe, for poll; -1 before Install.
int WakeFd();
// Writes a byte to the pipe (safe in a handler).
void Wake();
// Empties the pipe. Whoever drains it checks what it may have been woken
// for: Pending(), and the terminal's own notes.
void Drain();

// The signal noted and not yet acted on, or 0.
int Pending();
// Throws Interrupted for a noted signal.
void ThrowIfPending();
// The unwind has reached the entry point: no more grace timer. A further
// signal still ends the program at once.
void Unwound();
// Dies by `sig` as if it had never been caught (the conventional status).
[[noreturn]] void DieBy(int sig);
// Raises `sig` with its default action (safe in a handler); returns when
// that action does not end the process (a stop, once continued).
void RaiseDefault(int sig);

// What the handler does when it must end the program itself. Each is
// copied into storage the handler can use.
using HandBack = void (*)();
void SetHandBack(HandBack fn);              // nullptr: nothing to hand back
void SetNullFile(const std::string& path);  // "" for none
// A helper process, known by its owner's `token`: ended by `stop(arg)`,
// which must be safe in a handler, or else killed with SIGKILL. Room for
// eight; the clean-up after the unwind ends any beyond.
using SafeStop = void (*)(void*) noexcept;
void AddHelper(int token, pid_t pid, SafeStop stop = nullptr, void* arg = nullptr);
void RemoveHelper(int token);

}  // namespace vor::host::exit_signals
