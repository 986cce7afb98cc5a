// The virus scan pass: every archive is extracted into TempPath and the
// tree is scanned and cleared away, on a scrolling log screen.

#include <string>

#include "process/leftovers.h"
#include "process/passes.h"
#include "process/run_command.h"
#include "process/zip_name.h"

namespace vor {

namespace {

std::string JoinTempPath(const std::string& directory, const std::string& tempDirName) {
  const std::string& dirName = tempDirName.empty() ? std::string(kTempDirName) : tempDirName;
  if (!directory.empty() && directory.back() == '\\' && dirName.front() == '\\')
    return directory + dirName.substr(1);
  return directory + dirName;
}

}  // namespace

void ScanZips(Vor& vor, const std::string& directory, const std::vector<std::string>& ZipList,
              std::uint16_t ZipCount) {
  Screen& s = vor.screen;
  vor.state.TempPath = JoinTempPath(directory, vor.state.TempDirName);
  const std::string& tempPath = vor.state.TempPath;
  ExtractionSpan extracting(vor, tempPath);

  s.SetColour(7, 0);
  s.ClearScreen();
  s.DrawTitle();

  s.SetColour(15, 0);
  s.Print("Performing virus SCAN on");
  s.SetColour(12, 0);
  s.PrintNumber(ZipCount);
  s.SetColour(15, 0);
  s.PrintLine(".ZIP files.....");
  s.PrintLine();

  for (std::size_t i = 1; i <= ZipCount && i < ZipList.size(); ++i) {
    s.PrintLine();
    s.DrawRule();
    s.SetColour(28, 0);
    s.Print("UNZIP'ing & SCANning: ");
    s.SetColour(15, 0);
    s.PrintLine(ZipList[i]);
    s.DrawRule();
    s.PrintLine();
    RunCommand(vor, "PKUNZIP -dq " + ZipName(ZipList[i]) + " " + tempPath + " > NUL");
    if (vor.state.settings.AllowSound == "Yes") s.Beep();
    ScanTree(vor, tempPath);
  }

  s.PrintLine();
  s.SetColour(15, 0);
  s.PrintLine();
  s.DrawRule();
  s.SetColour(12, 0);
  s.PrintLine(std::string(28, ' ') + "Virus SCAN completed!");
  s.DrawRule();
  s.PrintLine();
  s.HitAnyKey(std::string(31, ' ') + cp437::kArrowOpen, std::string(1, cp437::kArrowClose), 28, 15, 0);
}

}  // namespace vor
