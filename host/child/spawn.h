#pragma once
// The one way a child process is started. The child begins with every
// signal at its default and none blocked, whatever its parent has set for
// itself. It stays in the parent's process group: the terminal's Ctrl-C
// and Ctrl-Z are meant for it.

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/child/child_end.h"

namespace vor::host {

// As system() does: Ctrl-C and Ctrl-\ belong to the child while it runs.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts();
  ~IgnoreInterrupts();
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

// A started child's process id, or why it did not start.
struct Spawned {
  pid_t pid = 0;
  std::optional<SpawnFailure> failure;
};

// Starts `program` with `argv` (its name first). `stdio`, unless -1,
// becomes the child's standard input, output and error.
Spawned Spawn(const std::filesystem::path& program, const std::vector<std::string>& argv, int stdio = -1);

// The failure for an errno from starting a child.
SpawnFailure FailureFor(int err);

// The exit status, as ChildEnd has it, from a status waitpid gave.
int ExitStatus(int waitStatus);
// Waits for the child to end; its exit status. A signal that ends VOR
// (SIGTERM, SIGHUP, an interrupt VOR does not ignore) stops the child and
// throws Interrupted.
int Wait(pid_t pid);
// Stops the child and throws Interrupted when such a signal has come.
void StopIfInterrupted(pid_t pid);

}  // namespace vor::host
