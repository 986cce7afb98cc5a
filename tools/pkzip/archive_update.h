#pragma once
// One update of a ZIP archive through libzip. libzip reads the archive
// and writes its new form through a source of our own, into a
// ReplacementFile, never into a temporary file of its own naming; the
// result replaces the archive only when it is complete.

#include <zip.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/replacement_file.h"

namespace vor::tools {

class ArchiveUpdate {
 public:
  // Opens `archive` (a host path); a missing one is created only when
  // `create` is set. A read-only archive is refused, as DOS would.
  static std::unique_ptr<ArchiveUpdate> Open(const std::filesystem::path& archive, bool create, std::string& error);
  ~ArchiveUpdate();

  // Adds the host file under `entry_name`, replacing every entry of that
  // name in any case.
  bool AddFile(const std::filesystem::path& file, const std::string& entry_name, std::string& error);
  // Sets the comment, kept byte for byte; empty removes it.
  void SetComment(std::string comment) { comment_ = std::move(comment); }

  // Writes the new archive and renames it over the old one.
  bool Finish(std::string& error);

  struct Io;

 private:
  ArchiveUpdate() = default;

  std::unique_ptr<Io> io_;
  zip_t* zip_ = nullptr;
  std::optional<std::string> comment_;
  bool changed_ = false;  // an entry added or replaced
};

// Two entry names that name the same entry: DOS ignores case.
bool SameEntryName(const std::string& a, const std::string& b);

}  // namespace vor::tools
