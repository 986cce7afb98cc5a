// PKZIP's and PKUNZIP's runs and VOR's work per archive, and VOR's start-up, in a
// directory that holds 0, 10,000 and 100,000 other files beside its
// archives: the figures should not grow with the other files. Each
// directory is new to the process, so nothing of it is known beforehand.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/passes/virtual_console.h"
#include "control/load_settings.h"
#include "control/settings_file.h"
#include "control/vor.h"
#include "dos/collect_zips.h"
#include "dos/current_dir.h"
#include "dos/files.h"
#include "host/dos/dos_drives.h"
#include "process/interpreter_runner.h"
#include "process/passes.h"
#include "screen/console.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

constexpr int kArchives = 10;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Quiet, as the passes run the tools with "> NUL".
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One pass of readdir over a directory: the floor of any listing of it.
double ReaddirPass(const fs::path& dir) {
  auto t = Clock::now();
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (readdir(d)) {
  }
  closedir(d);
  return Ms(t);
}

struct Figures {
  double pkzip = 0, pkunzip = 0, vor = 0, startup = 0, readdir = 0;
};

Figures Measure(const fs::path& root, const fs::path& dir, const fs::path& sample, int others, const std::string& pkzip,
                const std::string& pkunzip) {
  fs::create_directories(dir);
  for (int i = 0; i < others; ++i) std::ofstream(dir / ("upload " + std::to_string(100000 + i) + ".txt"));
  std::vector<std::string> list(kArchives + 1);
  for (int i = 1; i <= kArchives; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%07d.ZIP", i);
    fs::copy_file(sample, dir / name);
    list[i] = std::string(name) + std::string(12 - std::strlen(name), ' ');
  }
  WriteFile(dir / "COMMENT.TXT", "Checked and stamped.\r\n");
  const vor::Settings settings{"Yes", "COMMENT.TXT", "Yes", "Yes", "Yes", "No", "No", "Yes", ""};
  WriteFile(dir / "VOR.CFG", vor::SettingsFileBytes(settings));
  fs::current_path(dir);
  // A directory VOR starts in has stood a while: not changed this instant.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string dosDir = "C:\\" + dir.lexically_relative(root).string();

  vor::Trap trap;
  vor::bench::VirtualConsole console;
  vor::Screen screen(console, trap);
  vor::dos::FileTable files;
  vor::InterpreterRunner runner(screen);
  vor::Vor vor{trap, screen, files, runner, {}};
  trap.Install(vor::Handler::ErrorTrap, [](int) { return vor::Resume::Next; });
  Figures f;

  // Start-up as the program makes it, to its first list of archives.
  auto t = Clock::now();
  if (!vor::host::StartupRefusal(vor::host::HostDrives()).empty()) throw std::runtime_error("refused");
  vor::LoadSettings(vor);
  vor.state.TempDirName = vor::kTempDirName;
  std::string work = vor::dos::CurrentDir(vor::dos::CurrentDrive());
  std::uint16_t count = 0;
  std::vector<std::string> found(1001);
  vor::CollectZips(vor, work, found, count);
  f.startup = Ms(t);
  if (count != kArchives) throw std::runtime_error("archives not found");
  f.readdir = 1e9;
  for (int i = 0; i < 3; ++i) f.readdir = std::min(f.readdir, ReaddirPass(dir));

  // PKZIP alone, as the stamping pass runs it.
  t = Clock::now();
  for (int i = 1; i <= kArchives; ++i)
    if (Run({pkzip, "-!a", list[i].substr(0, list[i].find(' ')), "VOR.PRO"}) != 0)
      throw std::runtime_error("PKZIP failed");
  f.pkzip = Ms(t) / kArchives;

  // PKUNZIP alone, as the scan pass runs it: into a directory it makes,
  // removed after each archive.
  t = Clock::now();
  for (int i = 1; i <= kArchives; ++i) {
    if (Run({pkunzip, "-dq", list[i].substr(0, list[i].find(' ')), "VRO-DIR"}) != 0)
      throw std::runtime_error("PKUNZIP failed");
    fs::remove_all(dir / "VRO-DIR");
  }
  f.pkunzip = Ms(t) / kArchives;

  // VOR's whole work: both passes through the interpreter and the tools.
  t = Clock::now();
  vor::StampZips(vor, dosDir, list, kArchives);
  vor::ScanZips(vor, dosDir, list, kArchives);
  f.vor = Ms(t) / kArchives;
  fs::current_path(root);
  return f;
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "vor-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path root = tmpl;
  const fs::path sample = root / "SAMPLE.ZIP";
  fs::create_directories(root / "STAGE");
  WriteFile(root / "STAGE" / "README.TXT", "A small archive for the benchmark.\r\n");
  WriteFile(root / "STAGE" / "PROGRAM.COM", std::string(2048, '\x90'));
  if (std::system(("cd '" + (root / "STAGE").string() + "' && zip -q '" + sample.string() + "' README.TXT PROGRAM.COM")
                      .c_str()) != 0)
    return 1;
  const fs::path sigs = root / "BENCH.HDB";
  WriteFile(sigs, "44d88612fea8a8f36de82e1278abb02f:68:Bench-Signature\n");
  setenv("VOR_DRIVE_C", root.c_str(), 1);
  setenv("VOR_SCAN_DB", sigs.c_str(), 1);
  vor::host::ReloadDrives();
  const std::string pkzip = VOR_PKZIP_PATH;
  const std::string pkunzip = VOR_PKUNZIP_PATH;

  std::printf("%d archives beside N other files; ms\n", kArchives);
  std::printf("%-10s %14s %16s %16s %12s %10s\n", "N", "PKZIP/archive", "PKUNZIP/archive", "VOR/archive", "start-up",
              "readdir");
  std::vector<Figures> all;
  for (int others : {0, 10000, 100000}) {
    Figures f = Measure(root, root / ("D" + std::to_string(others)), sample, others, pkzip, pkunzip);
    all.push_back(f);
    std::printf("%-10d %14.1f %16.1f %16.1f %12.1f %10.1f\n", others, f.pkzip, f.pkunzip, f.vor, f.startup, f.readdir);
  }
  std::printf("start-up beside 100,000 others: %.2fx one readdir pass of that directory\n",
              all[2].startup / all[2].readdir);
  std::printf("%-10s %13.2fx %15.2fx %15.2fx %11.2fx\n", "100k / 0", all[2].pkzip / all[0].pkzip,
              all[2].pkunzip / all[0].pkunzip, all[2].vor / all[0].vor, all[2].startup / all[0].startup);
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(root, ec);
  return 0;
}
