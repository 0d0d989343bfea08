/*
 * Joins and compares host paths, reads the current directory, and writes whole buffers through
 * short writes. Joining and comparing work on the text alone, so ".." and symbolic links are not
 * resolved. Both write loops shrink their view as bytes go in, so a retry sends only the rest.
 */
#include "platform/host_fs.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qelmo {

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out.append(name);
  return out;
}

std::string CurrentHostDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

bool IsUnderHostDir(std::string_view path, std::string_view root) {
  if (root.empty()) return false;
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

bool WriteAll(int fd, std::string_view data, size_t* written) {
  size_t ignored = 0;
  size_t& done = written != nullptr ? *written : ignored;
  // Cleared first, so empty data reports 0 and a failure reports just the bytes that went in.
  done = 0;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int ready = ::poll(&p, 1, 1000);
      if (ready > 0) continue;
      // poll leaves errno alone on a timeout, so the reason is set here.
      if (ready == 0) errno = EAGAIN;
      return false;
    }
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

bool WriteAllAt(int fd, std::string_view data, long long offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      // Offset and view move together: if 4 of 10 bytes go in at 100, the other 6 follow at 104.
      offset += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

bool HasNulByte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace qelmo
