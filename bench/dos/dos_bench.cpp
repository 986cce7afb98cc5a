// The cost of a whole FindFirst/FindNext walk next to one plain readdir
// pass over the same directory of 100,000 entries, 1,000 of them archives:
// the archive search (*.ZIP) and the search of all names (*.*), the first
// walk and one over the listing kept since.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "dos/dir_search.h"
#include "host/dos/dos_drives.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ReaddirPass(const fs::path& dir) {
  auto t0 = Clock::now();
  DIR* d = opendir(dir.c_str());
  while (readdir(d)) {
  }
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
    bool archive = i % 100 == 0;
    if (longNames)
      std::snprintf(name, sizeof name, archive ? "Upload archive %06d.zip" : "Extracted document %06d.text", i);
    else
      std::snprintf(name, sizeof name, archive ? "Z%07d.ZIP" : "F%07d.DAT", i);
    close(open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644));
  }
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/vor-bench-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  setenv("VOR_DRIVE_C", root.c_str(), 1);
  vor::host::ReloadDrives();
  if (chdir(root.c_str()) != 0) return 1;
  const int n = 100000;
  std::printf("%d entries, 1,000 archives; times in ms, ratios to one readdir pass\n", n);
  std::printf("%-14s %-6s %9s %10s %7s %10s %7s\n", "names", "walk", "readdir", "*.ZIP", "ratio", "*.*", "ratio");
  for (bool longNames : {false, true}) {
    std::string sub = longNames ? "LONG" : "PLAIN";
    Fill(root / sub, n, longNames);
    auto row = [&](const char* walk, int rounds) {
      double rd = 1e9, zip = 1e9, all = 1e9;
      long cz = 0, ca = 0;
      for (int round = 0; round < rounds; ++round) {
        rd = std::min(rd, ReaddirPass(root / sub));
        zip = std::min(zip, SearchWalk("C:\\" + sub + "\\*.ZIP", cz));
        all = std::min(all, SearchWalk("C:\\" + sub + "\\*.*", ca));
      }
      std::printf("%-14s %-6s %9.2f %10.2f %6.2fx %10.2f %6.2fx   (%ld / %ld found)\n", longNames ? "long" : "8.3",
                  walk, rd, zip, zip / rd, all, all / rd, cz, ca);
    };
    // The first walks read the directory, each anew while it has only
    // just changed; once it has stood a moment, the names read are kept
    // and serve later walks. The best of three of those.
    row("first", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    row("kept", 3);
  }
  if (chdir("/") != 0) return 1;
  fs::remove_all(root);
  return 0;
}
