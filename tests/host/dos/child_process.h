#pragma once
// Runs a body in a forked child, optionally as the unprivileged user
// 65534 (what setpriv --reuid=65534 --regid=65534 --clear-groups does),
// and gives back its exit status: for the cases root cannot be stopped.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vor::testing {

constexpr int kChildFailed = 250;

inline int InChild(const std::function<int()>& body, bool asNobody = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                     setresuid(65534, 65534, 65534) != 0))
      _exit(kChildFailed);
    int code;
    try {
      code = body();
    } catch (...) {
      code = kChildFailed;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed + 1;
}

}  // namespace vor::testing
