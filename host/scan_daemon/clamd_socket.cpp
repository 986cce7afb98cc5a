#include "host/scan_daemon/clamd_socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vor::host {

namespace {

int ConnectLocal(const std::string& path, std::string& error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    error = "the socket name is too long";
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
  error = strerror(errno);
  if (s >= 0) close(s);
  return -1;
}

int ConnectTcp(const std::string& host_port, std::string& error) {
  size_t colon = host_port.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == host_port.size()) {
    error = "not of the form tcp:HOST:PORT";
    return -1;
  }
  std::string host = host_port.substr(0, colon), port = host_port.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    error = gai_strerror(r);
    return -1;
  }
  int s = -1;
  error = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s >= 0 && connect(s, a->ai_addr, a->ai_addrlen) == 0) break;
    error = strerror(errno);
    if (s >= 0) close(s);
    s = -1;
  }
  freeaddrinfo(found);
  return s;
}

}  // namespace

bool IsTcpAddress(const std::string& address) { return address.rfind("tcp:", 0) == 0; }

int ConnectClamd(const std::string& address, int timeout_seconds, std::string& error) {
  std::string why;
  int s = IsTcpAddress(address) ? ConnectTcp(address.substr(4), why) : ConnectLocal(address, why);
  if (s < 0) {
    error = "the ClamAV daemon at " + address + " does not answer (" + why + ")";
    return -1;
  }
  if (timeout_seconds > 0) {
    timeval tv{timeout_seconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  return s;
}

bool SendAll(int s, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(s, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string ReadAnswer(int s) {
  std::string answer;
  char buf[512];
  for (;;) {
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
    if (answer.find('\0') != std::string::npos) break;
  }
  if (auto nul = answer.find('\0'); nul != std::string::npos) answer.resize(nul);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
  return answer;
}

bool PingClamd(const std::string& address, std::string& error) {
  int s = ConnectClamd(address, 5, error);
  if (s < 0) return false;
  bool ok = SendAll(s, "zPING", 6) && ReadAnswer(s) == "PONG";
  close(s);
  if (!ok) error = "the ClamAV daemon at " + address + " does not answer PING";
  return ok;
}

}  // namespace vor::host
