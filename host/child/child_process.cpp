#include "host/child/child_process.h"

#include "host/child/spawn.h"
#include "host/exit/exit_signals.h"

namespace vor::host {

ChildEnd RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  exit_signals::ThrowIfPending();  // no child started for a run that is ending
  IgnoreInterrupts quiet;
  const Spawned child = Spawn(program, argv);
  if (child.failure) return {child.failure, 0};
  return {std::nullopt, Wait(child.pid)};
}

}  // namespace vor::host
