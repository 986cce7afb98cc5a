// Times one refresh of the main screen (the repaint, the enumeration of
// the archives and the count) in a directory of 1,000 archives among
// 100,000 files, and `ls` of the same directory in the same run.
//
// Usage: screens_bench [files [archives [repeats]]]

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/vor.h"
#include "dos/collect_zips.h"
#include "dos/current_dir.h"
#include "dos/files.h"
#include "host/dos/dos_drives.h"
#include "process/command_runner.h"
#include "screen/console.h"
#include "screen/main_screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Nothing to show and no keys: the figure is VOR's own work.
class QuietConsole : public vor::Console {
 public:
  std::string ReadKey() override { return ""; }
  std::uint64_t KeysPressed() override { return 0; }
  std::uint64_t Ticks() override { return 0; }
  void WaitForInput(std::uint64_t) override {}
  void Bell() override {}
  void Tone(int, int) override {}
  void Show(const vor::ScreenModel&) override {}
};

class NoRunner : public vor::CommandRunner {
 public:
  int Start(const std::string&) override { return 0; }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void MakeDirectory(const fs::path& dir, int files, int archives) {
  // The smallest valid archive: an end-of-central-directory record alone.
  const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const int step = std::max(1, files / std::max(1, archives));
  int made = 0;
  for (int i = 0; i < files; ++i) {
    char name[32];
    if (made < archives && i % step == 0) {
      // Lower-case host names, some too long for 8.3.
      std::snprintf(name, sizeof name, made % 10 == 0 ? "archive-%05d.zip" : "a%05d.zip", made);
      std::ofstream(dir / name, std::ios::binary) << emptyZip;
      ++made;
    } else {
      std::snprintf(name, sizeof name, "f%06d.dat", i);
      std::ofstream(dir / name, std::ios::binary);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int archives = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  std::string tmpl = (fs::temp_directory_path() / "vor-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  const auto made = Clock::now();
  MakeDirectory(dir, files, archives);
  std::printf("made %d files, %d of them archives, in %.0f ms\n", files, archives, Ms(Clock::now() - made));

  setenv("VOR_DRIVE_C", dir.c_str(), 1);
  vor::host::ReloadDrives();
  if (chdir(dir.c_str()) != 0) {
    std::perror("chdir");
    return 1;
  }

  vor::Trap trap;
  QuietConsole console;
  vor::Screen screen(console, trap);
  vor::dos::FileTable table;
  NoRunner runner;
  vor::Vor vor{trap, screen, table, runner, {}};
  vor.state.settings.UseScan = "Yes";
  vor.state.settings.AllowSound = "Yes";

  std::vector<double> refresh;
  for (int i = 0; i < repeats; ++i) {
    vor.state.WorkDrive = vor::dos::CurrentDrive();
    vor.state.WorkDir = vor::dos::CurrentDir(vor.state.WorkDrive);
    const auto start = Clock::now();
    // What the command loop's RefreshMain does.
    auto& st = vor.state;
    vor::DrawMainScreen(screen, st.settings, st.WorkDir);
    vor::CollectZips(vor, st.WorkDir, st.ZipList, st.ZipCount);
    screen.Locate(vor::ZipCountField, vor::CursorShow::Hidden);
    screen.SetColour(12, 1);
    screen.PrintNumber(st.ZipCount);
    screen.Locate(vor::StatusField, vor::CursorShow::Hidden);
    screen.PrintLine(vor::StatusField.Blanks());
    refresh.push_back(Ms(Clock::now() - start));
  }

  const std::string ls = "ls '" + dir.string() + "' > /dev/null";
  std::vector<double> listing;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    if (std::system(ls.c_str()) != 0) std::fprintf(stderr, "ls failed\n");
    listing.push_back(Ms(Clock::now() - start));
  }

  std::printf("main-screen refresh (%u archives found): first %.1f ms, median of %d %.1f ms\n",
              unsigned{vor.state.ZipCount}, refresh.front(), repeats, Median(refresh));
  std::printf("ls of the same directory:          first %.1f ms, median of %d %.1f ms\n", listing.front(), repeats,
              Median(listing));

  if (chdir("/") == 0) fs::remove_all(dir);
  return 0;
}
