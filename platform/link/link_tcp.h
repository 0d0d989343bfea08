// Opens the TCP connection of a "tcp:HOST:PORT" link: the BBS listens on a
// (normally loopback) port and the door connects to it once.
#ifndef QELMO_PLATFORM_LINK_LINK_TCP_H_
#define QELMO_PLATFORM_LINK_LINK_TCP_H_

#include <string>

namespace qelmo {

// Connects to host:port (a name or a numeric IPv4/IPv6 address; every
// address the name resolves to is tried in turn) within `timeout_ms`.
// Returns the connected socket (close-on-exec, blocking, TCP_NODELAY so that
// a single echoed key goes out at once) or -1, with `why` (may be null) the
// reason: the system's text for the last attempt ("Connection refused"),
// "no such host", or "no answer within N ms".
int ConnectTcp(const std::string& host, int port, int timeout_ms, std::string* why = nullptr);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_LINK_LINK_TCP_H_
