#pragma once
// The ClamAV daemon of one processing run: started when the run will scan
// and no other daemon serves it, so the signatures are loaded once while
// the stamping pass goes on, instead of once for every SCAN. VOR tells its
// children about it through kRunDaemonVariable, which names the daemon's
// private directory; SCAN asks it over the socket there.
//
// The daemon runs in a session of its own, so a Ctrl-C meant for a tool
// never reaches it. Everything it uses (configuration, socket, log, any
// copied signatures) lives in one mode-700 directory under the temporary
// directory, removed when it stops.
//
// A run starts one only when DaemonAheadOfTheRun() finds no other daemon.
// From its start to its stop it is one of the helpers that every end of
// VOR clears away (host/exit), a signal's included.

#include <sys/types.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>

namespace vor::host {

inline constexpr char kRunDaemonVariable[] = "VOR_RUN_CLAMD";

// The files of the private directory that SCAN also reads or writes.
std::string RunDaemonSocket(const std::string& dir);
std::string RunDaemonLog(const std::string& dir);
// Why the daemon could not be started, when it could not.
std::string RunDaemonStartError(const std::string& dir);

enum class RunDaemonState { Answering, Loading, Gone };

// Gone covers a daemon that never started, one that died (even one not
// yet reaped) and a directory that is not there.
RunDaemonState ProbeRunDaemon(const std::string& dir);

// Creates the marker `name` in the directory; true only for the one
// caller that created it, so of all a run's SCANs only one says a thing.
bool MarkOnce(const std::string& dir, const char* name);
bool IsMarked(const std::string& dir, const char* name);

struct RunDaemonOptions {
  std::string signatures;         // a file or a directory; "" for SignatureLocation()
  std::string program = "clamd";  // searched on PATH
  std::string temp_root;          // "" for $TMPDIR, else /tmp
  int stop_wait_ms = 5000;        // SIGTERM, this long, then SIGKILL
};

// What a stop needs, in storage a signal handler may read.
struct RunDaemonHandle {
  std::atomic<pid_t> pid{-1};
  std::atomic<bool> directory_owned{false};
  char directory[PATH_MAX] = {};
  int stop_wait_ms = 5000;
};

// Async-signal-safe: SIGTERM to the daemon, up to stop_wait_ms for it to
// end, then SIGKILL; reaps it and removes the private directory. Calling
// it again, or after RunDaemon::Stop, does nothing.
void StopRunDaemonSignalSafe(RunDaemonHandle& handle) noexcept;

class RunDaemon {
 public:
  // Nothing, with `error` set, only when the private directory cannot be
  // made. A daemon that cannot be spawned still gives a RunDaemon: with
  // it announced, the first SCAN tells why and loads the signatures itself.
  static std::unique_ptr<RunDaemon> Start(const RunDaemonOptions& options, std::string& error);
  ~RunDaemon() { Stop(); }
  RunDaemon(const RunDaemon&) = delete;
  RunDaemon& operator=(const RunDaemon&) = delete;

  // Sets kRunDaemonVariable for the children started from now on.
  void Announce() const;
  // Stops the daemon, removes its directory and withdraws the variable.
  // Not for a signal handler: use StopRunDaemonSignalSafe(handle()).
  void Stop();

  const std::string& directory() const { return directory_; }
  pid_t pid() const { return handle_.pid; }
  bool spawned() const { return spawned_; }
  RunDaemonHandle& handle() { return handle_; }

 private:
  RunDaemon() = default;
  std::string directory_;
  bool spawned_ = false;
  RunDaemonHandle handle_;
  int exitToken_ = 0;  // its place among the helpers the end clears away
};

}  // namespace vor::host
