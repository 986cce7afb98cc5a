#pragma once
// What the run must not leave behind, gathered in one place so that every
// way out clears it: the entry point calls ClearUp after the unwind, in
// ordinary context.
//   - the null file the run created (its normal end deletes it by its own
//     rule; every other end deletes it here);
//   - the tree the scan pass is extracting into, while the pass runs;
//   - the run's helper processes (the scan daemon) and their private
//     directories.

#include <sys/types.h>

#include <functional>
#include <string>

namespace vor::host::exit_cleanup {

void SetNullFile(const std::string& hostPath);  // "" for none

// The scan pass begins to extract into `hostPath` / has ended. When the
// path did not exist at the beginning, all of it is the run's and goes
// whole; when it was a directory, only what came since and is not
// read-only goes. Anything else there (a link, a file) is not touched.
void ExtractionBegins(const std::string& hostPath);
void ExtractionEnds();

// A process of the run that must not outlive it (the run's scan daemon
// registers itself when it is started, and withdraws when it is stopped).
// `stop`, when given, is its owner's way to end and reap it; without one,
// or when it throws, the process is sent SIGTERM, then SIGKILL.
// `privateDir` is removed whole afterwards. A signal that cannot wait for
// the unwind ends it from the handler: by `lastResort(lastResortArg)`,
// which must be safe there, or else by SIGKILL.
struct Helper {
  pid_t pid = 0;
  std::string privateDir;
  std::function<void()> stop;
  void (*lastResort)(void*) noexcept = nullptr;
  void* lastResortArg = nullptr;
};
// A token for RemoveHelper.
int AddHelper(Helper helper);
// Its owner has stopped it and cleared its directory.
void RemoveHelper(int token);

// Ends the helpers, removes an interrupted extraction and, when
// `abnormal`, deletes the null file. What is cleared is forgotten, so a
// second call does nothing more.
void ClearUp(bool abnormal);

}  // namespace vor::host::exit_cleanup
