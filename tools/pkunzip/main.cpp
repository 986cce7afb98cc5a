// PKUNZIP: extracts a ZIP archive into a directory, quietly with -q and
// with the archive's directories with -d. DOS paths, no questions,
// messages on standard output, exit 0 on success.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/host_arg.h"
#include "tools/common/say.h"
#include "tools/pkunzip/extract.h"

namespace fs = std::filesystem;
using vor::tools::Say;

namespace {

int Usage() {
  Say("Usage: PKUNZIP [-dq] ARCHIVE [DIRECTORY]");
  Say("  -d  keep the archive's directories   -q  quiet");
  return 1;
}

// The target directory, made with every missing directory on its way.
std::optional<fs::path> MakeTarget(const std::string& dos_dir, std::string& error) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < dos_dir.size(); ++i)
    if ((dos_dir[i] == '\\' || dos_dir[i] == '/') && i > 0 && dos_dir[i - 1] != ':') ends.push_back(i);
  ends.push_back(dos_dir.size());
  std::optional<vor::tools::HostArg> dir;
  for (size_t end : ends) {
    // Only the target itself is the tool's own: the directories on its way
    // may be the user's, in any case.
    const std::string part = dos_dir.substr(0, end);
    dir = end == dos_dir.size() ? vor::tools::ResolveOwnDir(part, error) : vor::tools::ResolveArg(part, error);
    if (!dir) return std::nullopt;
    if (!dir->exists && mkdir(dir->host.c_str(), 0755) != 0) {
      error = std::string("cannot create it: ") + strerror(errno);
      return std::nullopt;
    }
    if (dir->exists && !dir->is_directory) {
      error = "it is not a directory";
      return std::nullopt;
    }
  }
  return dir->host;
}

}  // namespace

int main(int argc, char** argv) {
  vor::tools::ExtractOptions options;
  options.keep_directories = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-') {
      for (char c : arg.substr(1)) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
          case 'd': options.keep_directories = true; break;
          case 'q': options.quiet = true; break;
          case 'o': break;  // existing files are always overwritten
          default: return Usage();
        }
      }
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty() || names.size() > 2) return Usage();

  std::string error;
  std::string archive_name = vor::tools::WithZipExtension(names[0]);
  auto archive = vor::tools::ResolveArg(archive_name, error);
  if (archive && !archive->exists) error = "file not found";
  if (!archive || !error.empty()) {
    Say("PKUNZIP: " + archive_name + ": " + error);
    return 1;
  }
  fs::path target = fs::current_path();
  if (names.size() == 2) {
    auto made = MakeTarget(names[1], error);
    if (!made) {
      Say("PKUNZIP: " + names[1] + ": " + error);
      return 1;
    }
    target = *made;
  }
  return vor::tools::Extract(fs::absolute(archive->host), target, options);
}
