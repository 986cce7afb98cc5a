#include "control/traps.h"
#include "screen/config_menu.h"

namespace vor {

// Whatever the error, the user is told the configuration is missing: the
// menu that follows mends every cause that LoadSettings can meet.
Resume ConfigMissingTrap(Vor& vor, int) {
  Screen& s = vor.screen;
  s.SetColour(12, 0);
  s.ClearScreen();
  s.PrintLine();
  s.PrintLine("    * * *  Unable to locate VOR.CFG configuration file  * * *");
  s.SetColour(15, 0);
  s.PrintLine();
  s.PrintLine("             Please configure VOR before proceeding");
  s.SetColour(28, 0);
  s.PrintLine();
  s.PrintLine();
  s.HitAnyKey(std::string(24, ' ') + cp437::kArrowOpen, std::string(1, cp437::kArrowClose), 28, 15, 0);
  do {
    ConfigMenu(vor);
  } while (vor.state.ConfigDone != "Done");
  return Resume::Retry;
}

}  // namespace vor
