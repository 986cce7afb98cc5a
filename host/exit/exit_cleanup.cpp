#include "host/exit/exit_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>

#include "host/exit/exit_signals.h"
#include "host/exit/stop_process.h"
#include "host/exit/tree_removal.h"

namespace vor::host::exit_cleanup {

namespace {

struct Extraction {
  std::string path;
  bool existed = false;
  TreeSnapshot before;
};

struct Registry {
  std::mutex lock;
  std::string nullFile;
  std::optional<Extraction> extraction;
  std::map<int, Helper> helpers;
  int nextToken = 1;
};

Registry& The() {
  static Registry registry;
  return registry;
}

}  // namespace

void SetNullFile(const std::string& hostPath) {
  Registry& r = The();
  std::lock_guard hold(r.lock);
  r.nullFile = hostPath;
  exit_signals::SetNullFile(hostPath);
}

void ExtractionBegins(const std::string& hostPath) {
  Extraction e;
  e.path = hostPath;
  struct stat st {};
  if (lstat(hostPath.c_str(), &st) == 0) {
    // Not a directory of its own: the pass refuses it, and nothing in it
    // is the run's to remove.
    if (!S_ISDIR(st.st_mode)) return ExtractionEnds();
    e.existed = true;
    e.before = Snapshot(hostPath);
  }
  Registry& r = The();
  std::lock_guard hold(r.lock);
  r.extraction = std::move(e);
}

void ExtractionEnds() {
  Registry& r = The();
  std::lock_guard hold(r.lock);
  r.extraction.reset();
}

int AddHelper(Helper helper) {
  Registry& r = The();
  std::lock_guard hold(r.lock);
  const int token = r.nextToken++;
  if (helper.pid > 0 || helper.lastResort != nullptr)
    exit_signals::AddHelper(token, helper.pid, helper.lastResort, helper.lastResortArg);
  r.helpers.emplace(token, std::move(helper));
  return token;
}

void RemoveHelper(int token) {
  Registry& r = The();
  std::lock_guard hold(r.lock);
  const auto it = r.helpers.find(token);
  if (it == r.helpers.end()) return;
  exit_signals::RemoveHelper(token);
  r.helpers.erase(it);
}

void ClearUp(bool abnormal) {
  Registry& r = The();
  std::map<int, Helper> helpers;
  std::optional<Extraction> extraction;
  std::string nullFile;
  {
    std::lock_guard hold(r.lock);
    helpers.swap(r.helpers);
    extraction.swap(r.extraction);
    if (abnormal) nullFile.swap(r.nullFile);
  }
  // The daemon first: it may be reading the tree.
  for (auto& [token, helper] : helpers) {
    // An owner's stop reaps the process itself; signalling its id after
    // that could reach another process that has taken the number.
    bool stopped = false;
    if (helper.stop) {
      try {
        helper.stop();
        stopped = true;
      } catch (...) {
        // Ended here instead.
      }
    }
    if (helper.pid > 0 && !stopped) StopProcess(helper.pid);
    exit_signals::RemoveHelper(token);
    if (!helper.privateDir.empty()) RemoveWhole(helper.privateDir);
  }
  if (extraction) {
    if (extraction->existed)
      RemoveAddedSince(extraction->path, extraction->before);
    else
      RemoveWhole(extraction->path);
  }
  if (!nullFile.empty()) {
    unlink(nullFile.c_str());
    exit_signals::SetNullFile("");
  }
}

}  // namespace vor::host::exit_cleanup
