// Helpers for the link tests: one round of the console's wait on a link, and
// bounded reads from a link or from the caller's end of a line, which stop
// after about five seconds of nothing so a fault fails instead of hanging.
#ifndef QELMO_TESTS_SUPPORT_LINK_TEST_UTIL_H_
#define QELMO_TESTS_SUPPORT_LINK_TEST_UTIL_H_

#include <cstddef>
#include <string>

#include "platform/link/link.h"

namespace qelmo {

// Polls the link for what it wants, up to `timeout_ms`, then lets it move
// bytes.
void Pump(Link& link, int timeout_ms);

// Reads exactly `n` bytes from the link, pumping it; fewer when carrier is
// lost or nothing comes.
std::string ReadFromLink(Link& link, size_t n);

// Reads up to `n` bytes from `fd` (a pty master, a socket or pipe end);
// stops at end of file, a hang-up or when nothing comes.
std::string ReadMaster(int fd, size_t n);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_LINK_TEST_UTIL_H_
