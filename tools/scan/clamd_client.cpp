/*
 * Has a ClamAV daemon judge one file over a new connection per scan. Scan connects, passes the
 * file on as a descriptor or as a stream of chunks depending on the address, then reads one answer
 * and turns it into a Verdict. An empty answer means the daemon is lost; other text that is
 * neither OK nor FOUND is an error of this file alone.
 */
#include "tools/scan/clamd_client.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/scan_daemon/clamd_socket.h"

namespace vor::tools {

namespace {

// Well below any daemon's StreamMaxLength, large enough to keep the
// system calls few.
constexpr size_t kChunk = 256 * 1024;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool ClamdClient::SendDescriptor(int s, int fd) {
  // The 8 bytes include the closing NUL, which ends a command that begins with 'z'.
  if (!vor::host::SendAll(s, "zFILDES", 8)) return false;
  // On a stream socket the descriptor needs at least one byte of ordinary data to travel with.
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
  return sendmsg(s, &msg, MSG_NOSIGNAL) == 1;
}

// A daemon past its stream limit answers and closes: a failed send still
// leaves its answer to read.
bool ClamdClient::Stream(int s, int fd) {
  if (!vor::host::SendAll(s, "zINSTREAM", 10)) return false;
  // The first 4 bytes are kept for the chunk's length, so that length and data go out in one send.
  std::vector<char> buf(4 + kChunk);
  for (off_t at = 0;;) {
    // Reading at an explicit offset leaves the descriptor's own file position alone.
    ssize_t n = pread(fd, buf.data() + 4, kChunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    uint32_t size = htonl(static_cast<uint32_t>(n));
    std::memcpy(buf.data(), &size, 4);
    if (!vor::host::SendAll(s, buf.data(), 4 + static_cast<size_t>(n))) return false;
    // The chunk of length 0 just sent is what tells the daemon that the stream is complete.
    if (n == 0) return true;
    at += n;
  }
}

Verdict ClamdClient::Scan(int fd, const std::string&) {
  std::string error;
  int s = vor::host::ConnectClamd(address_, 0, error);
  if (s < 0) return {Verdict::Lost, error};
  bool tcp = vor::host::IsTcpAddress(address_);
  bool sent = tcp ? Stream(s, fd) : SendDescriptor(s, fd);
  // "fd[7]: OK", "stream: Eicar-Signature FOUND", "... ERROR".
  std::string answer = vor::host::ReadAnswer(s);
  close(s);
  if (answer.empty())
    return {Verdict::Lost,
            "the ClamAV daemon at " + address_ + (sent ? " closed the connection" : " stopped answering")};
  // Drops the prefix up to the first ": ", so "stream: Eicar-Signature FOUND" becomes
  // "Eicar-Signature FOUND" and, less the 6 characters of " FOUND", the signature's name.
  size_t colon = answer.find(": ");
  std::string body = colon == std::string::npos ? answer : answer.substr(colon + 2);
  if (body == "OK") return {Verdict::Clean, ""};
  if (EndsWith(body, " FOUND")) return {Verdict::Infected, body.substr(0, body.size() - 6)};
  if (EndsWith(body, " ERROR")) body.resize(body.size() - 6);
  if (body.find("size limit exceeded") != std::string::npos)
    body = "larger than the stream limit of the ClamAV daemon at " + address_;
  return {Verdict::Error, body};
}

}  // namespace vor::tools
