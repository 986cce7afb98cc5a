#pragma once
// Starting a child process. The child begins with every signal at its
// default and none blocked, whatever its parent has set for itself. It
// stays in the parent's process group: the terminal's Ctrl-C and Ctrl-Z
// are meant for it.

#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vor::host {

// Why a child did not start.
enum class SpawnFailure { TooLittleMemory, CannotStart };

// How a child ended: its exit status (128 + the signal for one killed by
// a signal), or why it never started.
struct ChildEnd {
  std::optional<SpawnFailure> failure;
  int status = 0;
};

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

// The result of starting a child: its process id, or why it failed.
struct Spawned {
  pid_t pid = 0;
  std::optional<SpawnFailure> failure;
};

// Starts `program` with `argv` (its name first). `stdio`, unless -1,
// becomes the child's standard input, output and error.
Spawned Spawn(const std::filesystem::path& program, const std::vector<std::string>& argv,
              int stdio = -1);

// The failure for an errno from starting a child.
SpawnFailure FailureFor(int err);

// Waits for the child to end; its exit status as ChildEnd has it.
int Wait(pid_t pid);
// The exit status from a status waitpid gave.
int ExitStatus(int waitStatus);

// Starts `program` with `argv` on the parent's own terminal, with
// interrupts ignored, and waits for it.
ChildEnd RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace vor::host
