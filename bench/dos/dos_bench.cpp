// The cost of a whole FindFirst/FindNext walk next to one plain readdir
// pass over the same directory, for 10,000 and 100,000 entries.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dos/dir_search.h"
#include "host/dos/dos_drives.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ReaddirPass(const fs::path& dir, long& count) {
  auto t0 = Clock::now();
  DIR* d = opendir(dir.c_str());
  count = 0;
  while (readdir(d)) ++count;
  closedir(d);
  return Ms(Clock::now() - t0);
}

double SearchWalk(const std::string& pattern, long& count) {
  auto t0 = Clock::now();
  vor::dos::DtaText dta;
  std::int16_t done;
  vor::dos::DirEntry e;
  count = 0;
  for (vor::dos::FindFirst(pattern, dta, done); done == 0; vor::dos::FindNext(dta, done)) {
    vor::dos::ParseDta(dta, e);
    ++count;
  }
  return Ms(Clock::now() - t0);
}

void Fill(const fs::path& dir, int n, bool longNames) {
  fs::create_directories(dir);
  char name[64];
  for (int i = 0; i < n; ++i) {
    if (longNames)
      std::snprintf(name, sizeof name, "Extracted document %06d.text", i);
    else
      std::snprintf(name, sizeof name, "F%07d.DAT", i);
    close(open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644));
  }
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/vor-bench-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  setenv("VOR_DRIVE_C", root.c_str(), 1);
  vor::host::ReloadDrives();
  chdir(root.c_str());
  std::printf("%-28s %12s %12s %8s\n", "directory", "readdir ms", "search ms", "ratio");
  for (bool longNames : {false, true}) {
    for (int n : {10000, 100000}) {
      std::string sub = std::string(longNames ? "L" : "P") + std::to_string(n);
      Fill(root / sub, n, longNames);
      double best1 = 1e9, best2 = 1e9;
      long c1 = 0, c2 = 0;
      for (int round = 0; round < 3; ++round) {
        best1 = std::min(best1, ReaddirPass(root / sub, c1));
        best2 = std::min(best2, SearchWalk("C:\\" + sub + "\\*.*", c2));
      }
      char label[64];
      std::snprintf(label, sizeof label, "%d %s names", n, longNames ? "long" : "8.3");
      std::printf("%-28s %12.2f %12.2f %7.2fx   (%ld / %ld entries)\n", label, best1, best2, best2 / best1, c1, c2);
    }
  }
  chdir("/");
  fs::remove_all(root);
  return 0;
}
