/*
 * Turns a host and port into one connected socket by resolving the name and trying the addresses
 * in list order until one accepts. Sockets start non-blocking so that the wait for an answer can
 * be bounded, and UniqueFd closes a failed one before the next try. When no address accepts, the
 * caller gets the last recorded reason.
 */
#include "platform/link/link_tcp.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/link/link_io.h"
#include "platform/unique_fd.h"

namespace qelmo {

int ConnectTcp(const std::string& host, int port, int timeout_ms, std::string* why) {
  std::string reason = "no address";
  const auto failed = [&](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return -1;
  };
  if (host.empty() || port < 1 || port > 65535) return failed("no such host or port");
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    return failed(std::string("no such host (") + gai_strerror(rc) + ")");
  }
  // One deadline, started after the name lookup, is shared by all addresses: with 5000 ms, a first
  // address that takes 3000 leaves 2000 for the second.
  int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  int result = -1;
  for (struct addrinfo* a = list; a != nullptr && result < 0; a = a->ai_next) {
    UniqueFd socket_fd(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!socket_fd) {
      reason = std::strerror(errno);
      continue;
    }
    const int fd = socket_fd.get();
    bool ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && errno != EINPROGRESS) reason = std::strerror(errno);
    if (!ok && errno == EINPROGRESS) {
      int64_t left = deadline - MonotonicMilliseconds();
      reason = "no answer within " + std::to_string(timeout_ms) + " ms";
      if (left > 0 && (PollOne(fd, POLLOUT, static_cast<int>(left)) & (POLLOUT | POLLERR | POLLHUP))) {
        int err = 0;
        socklen_t len = sizeof err;
        // A socket becomes writable on failure as well as success, so SO_ERROR has to tell them
        // apart; its text replaces the timeout message set above.
        ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        if (!ok && err != 0) reason = std::strerror(err);
      }
    }
    if (ok) {
      int one = 1;
      if (a->ai_family == AF_INET || a->ai_family == AF_INET6) {
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      // Handed back blocking, like an inherited socket: the link makes it
      // non-blocking while initialised and a program run on it gets it as is.
      int flags = fcntl(fd, F_GETFL);
      if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      // Ownership leaves the UniqueFd here, or the socket would be closed at the end of this pass.
      // The non-negative result also ends the loop.
      result = socket_fd.release();
    }
  }
  freeaddrinfo(list);
  if (result < 0) return failed(reason);
  return result;
}

}  // namespace qelmo
