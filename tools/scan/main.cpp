// SCAN: checks the files of one directory for viruses, with libclamav or
// a running ClamAV daemon. Never waits for a key. Exit 0 when all is
// clean, 1 when an infection is found, 2 on an error.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/dos/dos_file_ops.h"
#include "tools/common/host_arg.h"
#include "tools/common/say.h"
#include "tools/scan/clamd_client.h"
#include "tools/scan/file_set.h"
#include "tools/scan/local_engine.h"
#include "tools/scan/scan_options.h"

using vor::tools::Say;

namespace {

int Error(const std::string& why) {
  Say("SCAN: " + why);
  return 2;
}

std::string Join(const std::string& dos_dir, const std::string& name) {
  return dos_dir.empty() || dos_dir.back() == '\\' ? dos_dir + name : dos_dir + "\\" + name;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = vor::tools::ParseScanArgs(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    Say("SCAN: " + error);
    Say("Usage: SCAN DIRECTORY /NOPAUSE [/A] [/NOMEM] [/REPORT FILE]");
    return 2;
  }
  auto dir = vor::tools::ResolveArg(options->directory, error);
  if (dir && (!dir->exists || !dir->is_directory)) error = "directory not found";
  if (!dir || !error.empty()) return Error(options->directory + ": " + error);

  // The report is opened before the scan, so a bad name costs no time.
  int report = -1;
  if (!options->report.empty()) {
    auto where = vor::tools::ResolveArg(options->report, error);
    if (where) vor::host::OpenHostForWriting(where->host, vor::host::OpenHow::Append, report);
    if (report < 0) return Error(options->report + ": " + (where ? strerror(errno) : error));
  }

  std::unique_ptr<vor::tools::Scanner> scanner;
  const char* socket = std::getenv("VOR_CLAMD_SOCKET");
  if (socket && *socket) {
    auto daemon = std::make_unique<vor::tools::ClamdClient>(socket);
    if (!daemon->Ping(error)) return Error(error + " (VOR_CLAMD_SOCKET)");
    scanner = std::move(daemon);
  } else {
    scanner = vor::tools::LocalEngine::Load(vor::tools::SignatureLocation(), error);
    if (!scanner) return Error(error);
  }
  if (options->no_memory_check) Say("Memory check skipped: this host has no memory check.");

  std::vector<std::string> lines;
  int infected = 0, failed = 0, scanned = 0;
  for (const auto& file : vor::tools::FilesToScan(dir->host, options->all_files)) {
    std::string name = Join(dir->dos, file.dos_name);
    int fd = open(file.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    vor::tools::Verdict v = fd < 0 ? vor::tools::Verdict{vor::tools::Verdict::Error, strerror(errno)}
                                   : scanner->Scan(fd, file.host.string());
    if (fd >= 0) close(fd);
    ++scanned;
    std::string line;
    if (v.kind == vor::tools::Verdict::Infected) {
      ++infected;
      line = name + " is infected with " + v.text;
    } else if (v.kind == vor::tools::Verdict::Error) {
      ++failed;
      line = name + " could not be scanned: " + v.text;
    }
    if (!line.empty()) {
      Say(line);
      lines.push_back(line);
    }
  }
  std::string summary = dir->dos + ": " + std::to_string(scanned) + (scanned == 1 ? " file" : " files") +
                        " scanned, " + std::to_string(infected) + " infected" +
                        (failed ? ", " + std::to_string(failed) + " not scanned" : "") + ".";
  Say(summary);
  lines.push_back(summary);
  if (report >= 0) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    bool ok = write(report, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(report) != 0 || !ok) {
      Say("SCAN: cannot write the report " + options->report);
      ++failed;
    }
  }
  return infected ? 1 : failed ? 2 : 0;
}
