#include "tools/scan/clamd_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vor::tools {

namespace {

bool SendAll(int s, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(s, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One reply, up to its terminating NUL.
std::string Reply(int s) {
  std::string reply;
  char buf[512];
  for (;;) {
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
    if (reply.find('\0') != std::string::npos) break;
  }
  if (auto nul = reply.find('\0'); nul != std::string::npos) reply.resize(nul);
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == ' ')) reply.pop_back();
  return reply;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int ClamdClient::Connect(std::string& error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_.size() >= sizeof addr.sun_path) {
    error = "the socket name is too long";
    return -1;
  }
  std::memcpy(addr.sun_path, socket_.c_str(), socket_.size() + 1);
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = "the ClamAV daemon at " + socket_ + " does not answer (" + strerror(errno) + ")";
    if (s >= 0) close(s);
    return -1;
  }
  return s;
}

bool ClamdClient::Ping(std::string& error) {
  int s = Connect(error);
  if (s < 0) return false;
  bool ok = SendAll(s, "zPING", 6) && Reply(s) == "PONG";
  close(s);
  if (!ok) error = "the ClamAV daemon at " + socket_ + " does not answer";
  return ok;
}

Verdict ClamdClient::Scan(int fd, const std::string&) {
  std::string error;
  int s = Connect(error);
  if (s < 0) return {Verdict::Error, error};
  Verdict v;
  if (!SendAll(s, "zFILDES", 8)) {
    close(s);
    return {Verdict::Error, "the ClamAV daemon closed the connection"};
  }
  char byte = 0;
  iovec iov{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  if (sendmsg(s, &msg, MSG_NOSIGNAL) != 1) {
    close(s);
    return {Verdict::Error, "the ClamAV daemon closed the connection"};
  }
  // "fd[7]: OK", "fd[7]: Eicar-Signature FOUND" or "... ERROR".
  std::string reply = Reply(s);
  close(s);
  size_t colon = reply.find(": ");
  std::string body = colon == std::string::npos ? reply : reply.substr(colon + 2);
  if (body == "OK") return {Verdict::Clean, ""};
  if (EndsWith(body, " FOUND")) return {Verdict::Infected, body.substr(0, body.size() - 6)};
  return {Verdict::Error, body.empty() ? "no answer from the ClamAV daemon" : body};
}

}  // namespace vor::tools
