#pragma once
// A scoped temporary directory for tests that need a real disk.

#include <filesystem>
#include <string>

namespace vor::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory, making its parents.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes = "") const;
  std::string Read(const std::string& relative) const;
  // Writes an executable shell script of `body`.
  std::filesystem::path Script(const std::string& relative, const std::string& body) const;

 private:
  std::filesystem::path path_;
};

// Runs in `dir` until destroyed, then goes back.
class ChangeDir {
 public:
  explicit ChangeDir(const std::filesystem::path& dir);
  ~ChangeDir();

 private:
  std::filesystem::path old_;
};

}  // namespace vor::testing
