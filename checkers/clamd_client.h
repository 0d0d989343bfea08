// Talking to a running clamd over its socket (clamd(8)): PING, and one
// file's bytes streamed as INSTREAM, so that clamd never needs to read the
// upload directory (it runs as a user of its own). Each exchange has a
// connection of its own: one command, one reply; that costs some 0.03 ms
// more per file than one IDSESSION (bench/README.md) and keeps every
// file's answer apart.
// Commands and replies are NUL-terminated (the "z" form).
//
// clamd listens on a Unix socket (an absolute path) or on TCP
// ("tcp:HOST:PORT"; HOST a name, an IPv4 address or an IPv6 one in
// brackets). Every wait (connecting, sending, the reply) is a poll bounded
// by the caller's deadline, or, for a Unix socket whose connection queue
// is full, the kernel's own wait under SO_SNDTIMEO; nothing spins. Only a
// host name's lookup is the resolver's, under its own time-outs. A reply
// is read up to its NUL, at most kClamdReplyCap bytes.
#ifndef QELMO_CHECKERS_CLAMD_CLIENT_H_
#define QELMO_CHECKERS_CLAMD_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/status.h"

namespace qelmo {

// Where Debian's clamav-daemon listens (LocalSocket in its clamd.conf;
// /var/run is /run).
inline constexpr char kDebianClamdSocket[] = "/run/clamav/clamd.ctl";

inline constexpr size_t kClamdReplyCap = 4096;
// Bytes of a file per INSTREAM chunk.
inline constexpr size_t kClamdChunkBytes = 64 * 1024;

struct ClamdAddress {
  std::string path;   // a Unix socket; "" for TCP
  std::string host;   // TCP
  int port = 0;       // TCP
  std::string shown;  // as messages name it: the path, or "tcp:HOST:PORT"
};

// "/run/clamav/clamd.ctl", "tcp:127.0.0.1:3310", "tcp:[::1]:3310",
// "tcp:av.example.org:3310"; an error naming the accepted forms otherwise
// (a relative path too: the checkers run in the upload directory).
Result<ClamdAddress> ParseClamdAddress(std::string_view text);

using ClamdDeadline = std::chrono::steady_clock::time_point;

// Connects and sends PING: ok when PONG comes back before `deadline`.
Status PingClamd(const ClamdAddress& address, ClamdDeadline deadline);

// Streams the bytes of `fd` (read from byte 0 to its end) as one INSTREAM
// and returns clamd's reply without its NUL; when clamd replies before the
// stream has ended (it does when the stream passes its StreamMaxLength, and
// then closes), that reply. An error when the connection cannot be made or
// breaks before a reply, the deadline passes, or `fd` cannot be read.
Result<std::string> ClamdInstream(const ClamdAddress& address, int fd, ClamdDeadline deadline);

enum class ClamdReplyKind { kClean, kFound, kSizeLimit, kError };

struct ClamdReply {
  ClamdReplyKind kind = ClamdReplyKind::kError;
  std::string text;  // kFound: the signature name; otherwise the reply itself
};

// What an INSTREAM reply says: "stream: OK", "stream: NAME FOUND",
// "INSTREAM size limit exceeded. ERROR", "... ERROR"; anything else is
// an error too.
ClamdReply ParseClamdReply(std::string_view reply);

}  // namespace qelmo

#endif  // QELMO_CHECKERS_CLAMD_CLIENT_H_
