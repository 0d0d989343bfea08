/*
 * Talks to a clamd daemon over a Unix or TCP socket: it pings it, streams an open file to it for
 * scanning, and sorts its reply. A text address is parsed once; each request then opens its own
 * connection, sends a command, reads one NUL-terminated reply and closes the socket on return. One
 * absolute deadline is passed down through connecting, sending and reading, so time spent in one
 * step is gone for the next. A send cut short is not an error in itself: it is recorded in a
 * Sending, and the reply is still read, since clamd may have answered early.
 */
#include "checkers/clamd_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

using Clock = std::chrono::steady_clock;

// What is left of `deadline` for one wait; 0 once it has passed.
int MillisecondsLeft(ClamdDeadline deadline) {
  // Rounded up, so that 0.3 ms left counts as 1 and not as an expired deadline.
  const long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The cap fits poll's int; a wait cut short by it is simply taken up again by WaitFor's loop.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// Waits for `events` on `fd` until `deadline`: the revents, 0 when the
// deadline passed first.
short WaitFor(int fd, short events, ClamdDeadline deadline) {
  // The time left is worked out afresh on each turn, so interrupted waits don't add up past the
  // deadline. A poll that fails outright is reported as POLLERR, which keeps 0 for the deadline
  // alone.
  for (;;) {
    const int ms = MillisecondsLeft(deadline);
    if (ms == 0) return 0;
    struct pollfd p = {fd, events, 0};
    const int n = poll(&p, 1, ms);
    if (n > 0) return p.revents;
    if (n < 0 && errno != EINTR) return POLLERR;
  }
}

Status SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return StatusFromErrno(errno, "cannot connect");
  return Status::Ok();
}

Result<UniqueFd> ConnectUnix(const std::string& path, ClamdDeadline deadline) {
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, because the copy below includes the closing NUL.
  if (path.size() >= sizeof addr.sun_path) return Status::Error("cannot connect: the socket's path is too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return StatusFromErrno(errno, "cannot make a socket");
  // A Unix socket's connect does not go on in the background: while the
  // listener's queue is full it waits in the kernel, as long as the send
  // time-out allows.
  for (;;) {
    const int ms = MillisecondsLeft(deadline);
    // This must come before the option is set: a zero SO_SNDTIMEO means no time-out at all, so
    // connect could block without end.
    if (ms == 0) return Status::Error("cannot connect: no room in its connection queue in time");
    // Split into seconds and microseconds: 1500 ms becomes {1, 500000}.
    struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(fd.get(), reinterpret_cast<const struct sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return Status::Error("cannot connect: no room in its connection queue in time");
    return StatusFromErrno(errno, "cannot connect");
  }
  // Only now, since the connect above relies on a blocking socket for its time-out.
  if (Status made = SetNonBlocking(fd.get()); !made.ok()) return made;
  return fd;
}

Result<UniqueFd> ConnectTcp(const std::string& host, int port, ClamdDeadline deadline) {
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* list = nullptr;
  const int looked_up = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (looked_up != 0) return Status::Error("cannot find " + host + ": " + gai_strerror(looked_up));
  // Frees the address list on every return path below.
  std::unique_ptr<struct addrinfo, decltype(&freeaddrinfo)> held(list, freeaddrinfo);
  Status last = Status::Error("cannot connect: no address for " + host);
  // Addresses are tried in the resolver's order until one connects; `last` keeps the latest
  // failure for when none does. They share one deadline, so running out of time on one ends the
  // whole attempt.
  for (const struct addrinfo* a = list; a != nullptr; a = a->ai_next) {
    UniqueFd fd(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd) {
      last = StatusFromErrno(errno, "cannot make a socket");
      continue;
    }
    if (connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
      last = StatusFromErrno(errno, "cannot connect");
      continue;
    }
    if (WaitFor(fd.get(), POLLOUT, deadline) == 0) return Status::Error("cannot connect: no answer in time");
    int err = 0;
    socklen_t length = sizeof err;
    // Writability only says that the attempt is over; SO_ERROR says whether it succeeded.
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
    if (err == 0) return fd;
    last = StatusFromErrno(err, "cannot connect");
  }
  return last;
}

// An address with a path is a Unix socket; without one, host and port are used.
Result<UniqueFd> Connect(const ClamdAddress& address, ClamdDeadline deadline) {
  return address.path.empty() ? ConnectTcp(address.host, address.port, deadline)
                              : ConnectUnix(address.path, deadline);
}

// How sending went when it did not time out: all sent, or stopped early
// because clamd answered or closed (its reply is to be read now).
struct Sending {
  bool stopped = false;
  int broken_errno = 0;  // why a send failed, when one did
};

// An error here means only that the deadline passed. Ok does not mean that all was sent: the
// caller has to look at `stopped`, and should read the reply either way.
Status SendAll(int fd, std::string_view data, ClamdDeadline deadline, Sending* sending) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the process.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // clamd says something only to answer: a reply now ends the stream.
      const short revents = WaitFor(fd, POLLOUT | POLLIN, deadline);
      if (revents == 0) return Status::Error("no answer in time (it took no more data)");
      // Checked even if the socket is writable as well, so a waiting reply wins over sending more.
      if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        sending->stopped = true;
        return Status::Ok();
      }
      continue;
    }
    sending->stopped = true;
    sending->broken_errno = n < 0 ? errno : EPIPE;
    return Status::Ok();
  }
  return Status::Ok();
}

// Collects bytes up to the first NUL, which is dropped along with whatever follows it. A
// connection that ends before the NUL is an error even when some text arrived, so a truncated
// answer is never taken for a whole one.
Result<std::string> ReadReply(int fd, ClamdDeadline deadline, const Sending& sending) {
  std::string reply;
  char buffer[512];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      reply.append(buffer, static_cast<size_t>(n));
      const size_t end = reply.find('\0');
      if (end != std::string::npos) {
        reply.resize(end);
        return reply;
      }
      if (reply.size() > kClamdReplyCap) {
        return Status::Error("answered more than " + std::to_string(kClamdReplyCap) + " bytes without an end");
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitFor(fd, POLLIN, deadline) == 0) return Status::Error("no answer in time");
      continue;
    }
    std::string why = n == 0 ? (reply.empty() ? "closed the connection without answering"
                                              : "closed the connection in the middle of its answer")
                             : "the connection broke before its answer: " + std::string(std::strerror(errno));
    // The earlier send failure is told only here; had a full reply come, it would not matter.
    if (sending.broken_errno != 0) {
      why += "; it stopped taking data (" + std::string(std::strerror(sending.broken_errno)) + ")";
    }
    return Status::Error(why);
  }
}

// The size test comes first because the unsigned subtraction would wrap for a shorter text.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Fills either `path` or `host` and `port`, never both, which is what Connect chooses by. `shown`
// keeps the text as it was given.
Result<ClamdAddress> ParseClamdAddress(std::string_view text) {
  ClamdAddress address;
  address.shown = std::string(text);
  constexpr std::string_view kTcp = "tcp:";
  const Status wrong = Status::Error("\"" + std::string(text) +
                                     "\" is neither a socket's absolute path nor tcp:HOST:PORT");
  if (text.substr(0, kTcp.size()) == kTcp) {
    std::string_view rest = text.substr(kTcp.size());
    // The last colon parts host from port, so an IPv6 host keeps its own: "tcp:[::1]:3310" gives
    // host "::1", once the brackets are off, and port 3310.
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return wrong;
    std::string_view host = rest.substr(0, colon);
    const std::string_view digits = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
    // range check.
    if (host.empty() || digits.empty() || digits.size() > 5) return wrong;
    int port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return wrong;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return wrong;
    address.host = std::string(host);
    address.port = port;
    return address;
  }
  if (text.empty() || text.front() != '/') return wrong;
  if (text.size() >= sizeof(sockaddr_un::sun_path)) {
    return Status::Error("\"" + std::string(text) + "\" is too long a path for a socket");
  }
  address.path = std::string(text);
  return address;
}

Status PingClamd(const ClamdAddress& address, ClamdDeadline deadline) {
  Result<UniqueFd> connection = Connect(address, deadline);
  if (!connection.ok()) return connection.status();
  Sending sending;
  // The length of 6 takes in the literal's closing NUL: a command with the "z" prefix ends in NUL,
  // and so does its reply.
  if (Status sent = SendAll(connection->get(), std::string_view("zPING", 6), deadline, &sending); !sent.ok()) {
    return sent;
  }
  const Result<std::string> reply = ReadReply(connection->get(), deadline, sending);
  if (!reply.ok()) return reply.status();
  if (*reply != "PONG") return Status::Error("answered \"" + *reply + "\" to PING");
  return Status::Ok();
}

// Reads `fd` from offset 0 to its end, whatever its file position, and returns clamd's raw reply
// for ParseClamdReply to sort. The descriptor is not closed here.
Result<std::string> ClamdInstream(const ClamdAddress& address, int fd, ClamdDeadline deadline) {
  Result<UniqueFd> connection = Connect(address, deadline);
  if (!connection.ok()) return connection.status();
  const int socket_fd = connection->get();
  Sending sending;
  if (Status sent = SendAll(socket_fd, std::string_view("zINSTREAM", 10), deadline, &sending); !sent.ok()) {
    return sent;
  }
  // Each chunk is its length (4 bytes, network order) and its bytes; a
  // chunk of length 0 ends the stream.
  std::vector<char> chunk(4 + kClamdChunkBytes);
  uint64_t offset = 0;
  while (!sending.stopped) {
    // SendAll looks at the deadline only when the socket is full, so a transfer that never stalls
    // is bounded here.
    if (Clock::now() >= deadline) return Status::Error("no answer in time (the file was still being sent)");
    // The data goes in behind four bytes left for the length, so both leave in one send. pread
    // leaves the descriptor's own position unmoved.
    const ssize_t n = pread(fd, chunk.data() + 4, kClamdChunkBytes, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno, "cannot read the file to send it");
    }
    const uint32_t length = static_cast<uint32_t>(n);
    // Highest byte first: a length of 1000 (0x3E8) is sent as 00 00 03 E8.
    chunk[0] = static_cast<char>(length >> 24);
    chunk[1] = static_cast<char>(length >> 16);
    chunk[2] = static_cast<char>(length >> 8);
    chunk[3] = static_cast<char>(length);
    if (Status sent = SendAll(socket_fd, std::string_view(chunk.data(), 4 + length), deadline, &sending);
        !sent.ok()) {
      return sent;
    }
    // Tested after sending, because the empty read at end of file has just produced the
    // zero-length chunk that ends the stream.
    if (n == 0) break;
    offset += length;
  }
  return ReadReply(socket_fd, deadline, sending);
}

// A reply that fits none of the known forms keeps ClamdReply's initial kind, with the whole reply
// as its text.
ClamdReply ParseClamdReply(std::string_view reply) {
  constexpr std::string_view kStream = "stream: ";
  constexpr std::string_view kFound = " FOUND";
  ClamdReply parsed;
  parsed.text = std::string(reply);
  // Has to precede the " ERROR" test, since clamd ends this reply that way too; 29 is the length
  // of the compared text.
  if (reply.substr(0, 29) == "INSTREAM size limit exceeded.") {
    parsed.kind = ClamdReplyKind::kSizeLimit;
    return parsed;
  }
  // An error is ruled out before the rest is read as a verdict, even when it starts with "stream:
  // ".
  if (EndsWith(reply, " ERROR") || reply.substr(0, kStream.size()) != kStream) return parsed;
  const std::string_view rest = reply.substr(kStream.size());
  if (rest == "OK") {
    parsed.kind = ClamdReplyKind::kClean;
  } else if (rest.size() > kFound.size() && EndsWith(rest, kFound)) {
    // "stream: Eicar FOUND" leaves "Eicar" as the text. The size test above demands at least one
    // character of name before " FOUND".
    parsed.kind = ClamdReplyKind::kFound;
    parsed.text = std::string(rest.substr(0, rest.size() - kFound.size()));
  }
  return parsed;
}

}  // namespace qelmo
