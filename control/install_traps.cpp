#include "control/traps.h"

namespace vor {

void InstallTraps(Vor& vor) {
  vor.trap.Install(Handler::ErrorTrap, [&vor](int code) { return ErrorTrap(vor, code); });
  vor.trap.Install(Handler::ConfigMissingTrap, [&vor](int code) { return ConfigMissingTrap(vor, code); });
  vor.trap.Install(Handler::KillTrap, [&vor](int code) { return KillTrap(vor, code); });
}

}  // namespace vor
