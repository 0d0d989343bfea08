/*
 * Makes nameless temporary files and fills them by appending. `size` in ScratchFile is the write
 * position as well as the length: appends go to that offset, not to the descriptor's own, so
 * whatever changes the file must keep `size` in step.
 */
#include "checkers/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"

namespace qelmo {
namespace {

// True for empty data too, so an empty append merely sets the file to the size it has.
bool AllZero(std::string_view data) {
  for (char c : data) {
    if (c != '\0') return false;
  }
  return true;
}

}  // namespace

std::string ScratchDirectory() {
  const char* dir = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over, as it would depend on the current directory, which may be
  // the upload directory.
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

Result<ScratchFile> MakeScratchFile() {
  const std::string dir = ScratchDirectory();
  UniqueFd fd(open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // These errors can mean that O_TMPFILE itself is not supported; others, such as a missing
  // directory, go straight to the error below.
  if (!fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = dir + "/qelmo-check.XXXXXX";
    // mkostemp replaces the X's in place, so `name` then holds the real name for unlink.
    fd.reset(mkostemp(name.data(), O_CLOEXEC));
    if (fd && unlink(name.c_str()) != 0) {
      const Status failed = StatusFromErrno(errno, "cannot remove the name of " + name);
      fd.reset();
      return failed;
    }
  }
  if (!fd) return StatusFromErrno(errno, "cannot make a file in " + dir);
  ScratchFile file;
  // Built before the move, after which `fd` no longer has the number. It uses the PID because
  // /proc/self in a tool would mean the tool.
  file.path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd.get());
  file.fd = std::move(fd);
  return file;
}

Status AppendToScratch(ScratchFile& file, std::string_view data) {
  if (AllZero(data)) {
    // A hole: the size grows, nothing is written.
    if (ftruncate(file.fd.get(), static_cast<off_t>(file.size + data.size())) != 0) {
      return StatusFromErrno(errno, "cannot grow a file in " + ScratchDirectory());
    }
    file.size += data.size();
    return Status::Ok();
  }
  while (!data.empty()) {
    const ssize_t n = pwrite(file.fd.get(), data.data(), data.size(), static_cast<off_t>(file.size));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a full disk; retrying it could loop forever.
    if (n <= 0) return StatusFromErrno(n < 0 ? errno : ENOSPC, "cannot write a file in " + ScratchDirectory());
    file.size += static_cast<uint64_t>(n);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

Status CopyIntoScratch(int from, uint64_t offset, uint64_t length, ScratchFile& file) {
  char buffer[65536];
  while (length > 0) {
    const size_t want = length < sizeof buffer ? static_cast<size_t>(length) : sizeof buffer;
    const ssize_t n = pread(from, buffer, want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StatusFromErrno(errno, "cannot read the file");
    // An early end is no error; the caller can tell from `file.size`.
    if (n == 0) break;
    if (Status written = AppendToScratch(file, std::string_view(buffer, static_cast<size_t>(n))); !written.ok()) {
      return written;
    }
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return Status::Ok();
}

uint64_t RaiseOpenFileLimit(uint64_t wanted) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    struct rlimit raised = limit;
    // With a soft limit of 1024 and a hard one of 4096, wanting 2000 gives 2000 and wanting 10000
    // gives 4096. If setrlimit fails, the old limit is returned.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? static_cast<rlim_t>(wanted)
                                                                                  : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace qelmo
