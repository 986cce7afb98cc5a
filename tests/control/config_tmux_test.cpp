// End to end in a real terminal: VOR started in a directory of archives
// without VOR.CFG goes through the configuration trap and the menu, saves,
// and later changes its settings with command 2. Skipped until the program
// is built beside this test binary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vor {
namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Tmux {
 public:
  Tmux(const fs::path& dir, const fs::path& program)
      : socket_("vor-cfg-" + std::to_string(getpid())) {
    Shell(Cmd("new-session -d -s vor -x 80 -y 25 -c " + Quote(dir.string()) + " " +
            Quote(program.string())));
  }
  ~Tmux() { Shell(Cmd("kill-server") + " 2>/dev/null"); }

  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::string text = Shell(Cmd("capture-pane -p -t vor"));
    size_t at = 0;
    while (at <= text.size() && rows.size() < 25) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    rows.resize(25);
    // tmux leaves off the blanks at the end of a row.
    for (auto& row : rows) row.resize(std::max<size_t>(row.size(), 80), ' ');
    return rows;
  }
  // Waits until 1-based `row` holds `text`.
  bool WaitFor(int row, const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (Rows()[row - 1].find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Keys(const std::string& keys) {
    for (char c : keys) {
      Shell(Cmd("send-keys -t vor " + (c == '\r' ? std::string("Enter") : "-l " + Quote(std::string(1, c)))));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

 private:
  std::string Cmd(const std::string& args) { return "tmux -L " + socket_ + " " + args; }
  std::string socket_;
};

TEST(ConfigEndToEnd, AMissingConfigurationIsEnteredSavedAndLaterChanged) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "vor";
  if (!fs::exists(program)) GTEST_SKIP() << "no " << program;
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";

  testing::TempDir dir;
  dir.Write("A.ZIP", std::string("PK\x05\x06", 4) + std::string(18, '\0'));  // an empty archive
  Tmux tmux(dir.path(), program);

  ASSERT_TRUE(tmux.WaitFor(2, "    * * *  Unable to locate VOR.CFG configuration file  * * *"));
  EXPECT_NE(tmux.Rows()[3].find("Please configure VOR before proceeding"), std::string::npos);
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(6, " Configurations Menu "));
  tmux.Keys("Ynotes.txt\rNNN");
  ASSERT_TRUE(tmux.WaitFor(16, "Enter alternate null file FILENAME.EXT > "));
  tmux.Keys("\r");  // cancelled: VOR.PRO after all
  ASSERT_TRUE(tmux.WaitFor(8, " Current Settings: "));
  EXPECT_NE(tmux.Rows()[9].find("[1] Using this file for ZIP comments....... NOTES.TXT"),
            std::string::npos);
  tmux.Keys("YY");
  ASSERT_TRUE(tmux.WaitFor(20, "    * Configuration file saved *"));
  EXPECT_EQ(dir.Read("VOR.CFG"),
            "\"Yes\",\"NOTES.TXT\",\"No\",\"\"\r\n\"\",\"\",\"No\",\"Yes\"\r\n\"\"\r\n");
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(22, "Awaiting Command"));
  EXPECT_NE(tmux.Rows()[9].find("Allow sound       =  No"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "VOR.PRO"));

  // Command 2: sound on, not saved; the next main screen shows it.
  tmux.Keys("2");
  ASSERT_TRUE(tmux.WaitFor(6, " Configurations Menu "));
  tmux.Keys("NNYY");
  ASSERT_TRUE(tmux.WaitFor(8, " Current Settings: "));
  tmux.Keys("YNx");
  ASSERT_TRUE(tmux.WaitFor(10, "Allow sound       =  Yes"));
  ASSERT_TRUE(tmux.WaitFor(22, "Awaiting Command"));
  EXPECT_EQ(dir.Read("VOR.CFG"),
            "\"Yes\",\"NOTES.TXT\",\"No\",\"\"\r\n\"\",\"\",\"No\",\"Yes\"\r\n\"\"\r\n");
}

}  // namespace
}  // namespace vor
