#pragma once
// The wire to a ClamAV daemon: a local socket path, or "tcp:HOST:PORT" for
// a daemon on another machine. Commands are sent in the NUL-terminated
// "z" form; each answer ends in a NUL.

#include <string>

namespace vor::host {

// Whether `address` names a daemon elsewhere, which cannot open our files.
bool IsTcpAddress(const std::string& address);

// A connected socket, or -1 with `error` saying why. `timeout_seconds`
// bounds every later send and receive on it (0: no bound).
int ConnectClamd(const std::string& address, int timeout_seconds, std::string& error);

bool SendAll(int socket, const void* data, std::size_t size);

// One answer, without its NUL and trailing newline; "" when the daemon
// closed the connection without one.
std::string ReadAnswer(int socket);

// Whether the daemon answers PING, within a few seconds.
bool PingClamd(const std::string& address, std::string& error);

}  // namespace vor::host
