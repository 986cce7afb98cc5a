#pragma once
// Thrown out of a wait (for a key, a tick or a child) once SIGTERM, SIGHUP
// or an interrupt outside a child has come. The run unwinds to the entry
// point, which clears up in ordinary context and then dies by `signal`.

namespace vor::host {

struct Interrupted {
  int signal;
};

}  // namespace vor::host
