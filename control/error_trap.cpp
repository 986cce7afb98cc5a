#include "control/traps.h"

#include "control/err_msg.h"

namespace vor {

Resume ErrorTrap(Vor& vor, int code) {
  Screen& s = vor.screen;
  s.DrawBox(20, 52, 23, 78, 12, 4);
  s.Locate(21, 54);
  s.SetColour(31, 4);
  s.Tone(600, 3);
  s.Tone(200, 4);
  s.PrintLine("* * * * ERROR! * * * *");
  s.SetColour(15, 4);
  s.Locate(22, 53);
  s.Print("  ");
  s.Print(ErrText(code));
  s.WaitKey();
  return Resume::Next;
}

Resume KillTrap(Vor& vor, int) {
  vor.trap.Arm(Handler::ErrorTrap);
  return Resume::Next;
}

}  // namespace vor
