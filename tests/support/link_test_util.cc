// Link test helpers: see link_test_util.h.
#include "tests/support/link_test_util.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace qelmo {

// A timeout and a poll error both skip Service, so the link is serviced only when poll reports
// events.
void Pump(Link& link, int timeout_ms) {
  struct pollfd p = {link.Descriptor(), link.WantedEvents(), 0};
  if (poll(&p, 1, timeout_ms) > 0) link.Service(p.revents);
}

std::string ReadFromLink(Link& link, size_t n) {
  std::string got;
  // idle counts rounds in a row without a byte and restarts at each byte, so a slow but steady
  // sender is not cut off.
  for (int idle = 0; got.size() < n && idle < 50;) {
    int b = link.ReadByte();
    if (b >= 0) {
      got.push_back(static_cast<char>(b));
      idle = 0;
      continue;
    }
    // Carrier is looked at only when no byte is ready, so bytes the link still hands out after a
    // loss are returned first.
    if (!link.Status().carrier) break;
    Pump(link, 100);
    ++idle;
  }
  return got;
}

std::string ReadMaster(int fd, size_t n) {
  std::string got;
  char buf[4096];
  for (int idle = 0; got.size() < n && idle < 50;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      ++idle;
      continue;
    }
    // The cap leaves bytes beyond n in fd for the next call: with n = 5000 the reads ask for at
    // most 4096, then 904.
    ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
    idle = 0;
  }
  return got;
}

}  // namespace qelmo
