#pragma once
// A complete new copy of a file, written beside it and renamed over it
// only when finished. Until Commit, the copy has no name at all (an
// O_TMPFILE), so a failure, a full disk or a kill leaves the old file as it
// was and nothing behind. Where the file system cannot make unnamed files,
// the copy gets a hidden temporary name that is removed again on failure
// and on SIGINT, SIGTERM and SIGHUP.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vor::tools {

class ReplacementFile {
 public:
  // A new, empty copy for `target`, which may not exist yet; a symbolic
  // link is replaced where it points.
  static std::optional<ReplacementFile> Create(const std::filesystem::path& target, std::string& error);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ~ReplacementFile();

  int fd() const { return fd_; }
  // The file that Commit replaces (the link's target for a link).
  const std::filesystem::path& target() const { return target_; }

  // Gives the copy `mode` and renames it over the target. Like Info-ZIP,
  // no fsync: a kill or a failure cannot harm the old file either way.
  bool Commit(mode_t mode, std::string& error);

 private:
  ReplacementFile() = default;
  bool LinkUnder(const std::filesystem::path& name);

  std::filesystem::path target_;
  std::filesystem::path named_;  // the fallback's temporary name
  int fd_ = -1;
  bool committed_ = false;
};

// Ignores SIGXFSZ, so that a file-size limit shows as EFBIG, a full disk.
void TreatFileSizeLimitAsFullDisk();

}  // namespace vor::tools
