#include "tools/common/replacement_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace vor::tools {

namespace fs = std::filesystem;

namespace {

// The fallback's one temporary name, for the signal handler to remove.
char pending_name[4096];

void RemovePendingAndDie(int sig) {
  if (pending_name[0]) unlink(pending_name);
  signal(sig, SIG_DFL);
  raise(sig);
}

void WatchPending(const fs::path& name) {
  std::string s = name.string();
  if (s.size() >= sizeof pending_name) return;
  memcpy(pending_name, s.c_str(), s.size() + 1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, RemovePendingAndDie);
}

void ForgetPending() { pending_name[0] = '\0'; }

std::string Random6() {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 6; ++i) s += digits[rd() % 36];
  return s;
}

fs::path TempNameFor(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".vor" + Random6());
}

// Blocks the signals that would end the program between naming the copy
// and renaming it, so that no temporary name is left behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

std::optional<ReplacementFile> ReplacementFile::Create(const fs::path& target, std::string& error) {
  ReplacementFile r;
  std::error_code ec;
  fs::path where = fs::absolute(target, ec);
  if (fs::is_symlink(fs::symlink_status(where, ec))) {
    where = fs::weakly_canonical(where, ec);
    if (ec) {
      error = "cannot follow the link " + target.string();
      return std::nullopt;
    }
  }
  r.target_ = where;
  fs::path dir = where.parent_path();
  r.fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (r.fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int tries = 0; tries < 100 && r.fd_ < 0; ++tries) {
      r.named_ = TempNameFor(where);
      r.fd_ = open(r.named_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (r.fd_ < 0 && errno != EEXIST) break;
    }
    if (r.fd_ >= 0)
      WatchPending(r.named_);
    else
      r.named_.clear();
  }
  if (r.fd_ < 0) {
    error = "cannot write in " + dir.string() + ": " + strerror(errno);
    return std::nullopt;
  }
  return r;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)), named_(std::move(other.named_)), fd_(other.fd_), committed_(other.committed_) {
  other.fd_ = -1;
  other.named_.clear();
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) close(fd_);
  if (!named_.empty() && !committed_) {
    unlink(named_.c_str());
    ForgetPending();
  }
}

bool ReplacementFile::LinkUnder(const fs::path& name) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool ReplacementFile::Commit(mode_t mode, std::string& error) {
  if (fchmod(fd_, mode) != 0) {
    error = std::string("cannot finish the new copy: ") + strerror(errno);
    return false;
  }
  SignalsHeld held;
  if (named_.empty()) {
    fs::path name;
    bool linked = false;
    for (int tries = 0; tries < 100 && !linked; ++tries) {
      name = TempNameFor(target_);
      errno = 0;
      linked = LinkUnder(name);
      if (!linked && errno != EEXIST) break;
    }
    if (!linked) {
      error = std::string("cannot name the new copy: ") + strerror(errno);
      return false;
    }
    named_ = name;
  }
  if (rename(named_.c_str(), target_.c_str()) != 0) {
    error = "cannot replace " + target_.string() + ": " + strerror(errno);
    unlink(named_.c_str());
    named_.clear();
    return false;
  }
  committed_ = true;
  ForgetPending();
  return true;
}

void TreatFileSizeLimitAsFullDisk() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace vor::tools
