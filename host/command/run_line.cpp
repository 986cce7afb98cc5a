#include "host/command/run_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/command/command_line.h"
#include "host/command/program_search.h"
#include "host/dos/dos_drives.h"
#include "host/dos/dos_file_ops.h"
#include "host/dos/dos_resolve.h"

namespace vor::command {

namespace {

// The interpreter's own failures exit 127, as a shell's do, so that they
// never read as a status of the program.
constexpr int kOwnFailure = 127;

int Fail(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  return kOwnFailure;
}

// The host file a redirection names, opened; -1 when it cannot be.
int OpenRedirection(const std::string& dosName, bool output, bool append) {
  if (IsNullDevice(dosName)) return open("/dev/null", output ? O_WRONLY : O_RDONLY);
  const host::Drives& drives = host::HostDrives();
  if (!output) {
    const host::ResolvedPath found = host::Resolve(drives, dosName);
    if (found.status != host::PathStatus::Ok || found.isDirectory) return -1;
    return open(found.host.c_str(), O_RDONLY);
  }
  const host::ResolvedPath target = host::ResolveForCreate(drives, dosName);
  if (target.status != host::PathStatus::Ok || target.isDirectory) return -1;
  // The DOS layer's rule: a read-only file is not emptied, for root too.
  int fd = -1;
  host::OpenHostForWriting(target.host, append ? host::OpenHow::Append : host::OpenHow::Create, fd);
  return fd;
}

bool Redirect(int fd, int stdFd) {
  if (fd < 0) return false;
  const bool ok = dup2(fd, stdFd) >= 0;
  close(fd);
  return ok;
}

}  // namespace

int RunLine(std::string_view text, const std::filesystem::path& toolDir) {
  const std::optional<CommandLine> line = ParseCommandLine(text);
  if (!line) return Fail("Syntax error");

  std::optional<std::filesystem::path> program;
  if (!line->words.empty()) {
    const char* path = std::getenv("PATH");
    program = FindProgram(line->words.front(), toolDir, path ? path : "");
    if (!program) return Fail("Bad command or file name");
  }

  if (line->input && !Redirect(OpenRedirection(*line->input, false, false), STDIN_FILENO))
    return Fail("File not found");
  if (line->output && !Redirect(OpenRedirection(*line->output, true, line->append), STDOUT_FILENO))
    return Fail("File creation error");
  if (!program) return 0;

  std::vector<char*> argv;
  std::vector<std::string> words = line->words;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(program->c_str(), argv.data());
  return Fail("Bad command or file name");
}

}  // namespace vor::command
