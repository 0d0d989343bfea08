/*
 * Receives one file in a private directory and then stores it under its final name without
 * replacing an existing file. Create makes an "in" and a "keep" directory and watches "in";
 * OnWatch reads the events and hands the first new file to TakeFirst, which moves it to "keep" and
 * removes "in" so that no second file can be created there. first_path tells where that file lies,
 * and the destructor removes whatever is left.
 */
#include "xfer/receive_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

// Removes the files of one flat directory, then the directory.
void RemoveFlatDir(const std::string& dir) {
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = JoinHost(dir, name);
      // The rmdir covers an empty subdirectory; one with contents stays, and so does its parent.
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

bool CopyAll(int in, int out) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 or the errno value of the failure.
int PlaceOrErrno(const std::string& from, const std::string& to) {
  // link() fails when the target name exists, so checking and placing are one step.
  if (link(from.c_str(), to.c_str()) == 0) {
    // The driver made it private while writing; a stored file gets the
    // permissions any new file of ours gets.
    mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 this gives 0644.
    chmod(to.c_str(), 0666 & ~mask);
    return 0;
  }
  // Other failures, such as a target on another file system, fall through to copying.
  if (errno == EEXIST) return EEXIST;
  UniqueFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return errno;
  int result = 0;
  // Opened in the target's own directory because linkat cannot cross file systems.
  UniqueFd out(open(DirectoryOf(to).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (out) {
    // Unnamed until whole: the name appears only once every byte is on disk.
    if (!CopyAll(in.get(), out.get()) || fsync(out.get()) != 0) {
      // EIO stands in for an unset errno, so a failure never returns 0.
      result = errno != 0 ? errno : EIO;
    } else {
      std::string self = "/proc/self/fd/" + std::to_string(out.get());
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) result = errno;
    }
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    // A file system without unnamed files: create exclusively, remove on failure.
    out.reset(open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
    if (!out) {
      result = errno;
    } else if (!CopyAll(in.get(), out.get()) || fsync(out.get()) != 0) {
      result = errno != 0 ? errno : EIO;
      // O_EXCL succeeded, so the file removed here is the one created above.
      unlink(to.c_str());
    }
  } else {
    result = errno;
  }
  return result;
}

}  // namespace

// Children go before the base, since rmdir only removes an empty directory.
PrivateReceiveDir::~PrivateReceiveDir() {
  watch_fd_.reset();
  in_dir_fd_.reset();
  RemoveFlatDir(in_dir_);
  RemoveFlatDir(keep_dir_);
  if (!base_.empty()) rmdir(base_.c_str());
}

// Each path is stored as soon as it is known, so the destructor also cleans up after a Create that
// failed halfway.
Status PrivateReceiveDir::Create() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = JoinHost(tmp != nullptr && *tmp == '/' ? tmp : "/tmp", "qelmo-xfer.XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    return StatusFromErrno(errno, "cannot make a receive directory");
  }
  base_ = pattern;
  in_dir_ = JoinHost(base_, "in");
  keep_dir_ = JoinHost(base_, "keep");
  if (mkdir(in_dir_.c_str(), 0700) != 0 || mkdir(keep_dir_.c_str(), 0700) != 0) {
    return StatusFromErrno(errno, "cannot make a receive directory");
  }
  in_dir_fd_.reset(open(in_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!in_dir_fd_) {
    return StatusFromErrno(errno, "cannot open the receive directory");
  }
  // Nonblocking, so that OnWatch can read until nothing is left and return.
  watch_fd_.reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!watch_fd_ || inotify_add_watch(watch_fd_.get(), in_dir_.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    return StatusFromErrno(errno, "cannot watch the receive directory");
  }
  return Status::Ok();
}

// Once the empty directory is removed, creating a file in it fails, even through a descriptor
// still open on it.
void PrivateReceiveDir::RefuseAll() {
  rmdir(in_dir_.c_str());
}

// The name is recorded before the move, so if the rename fails, first_path still points into "in"
// and later files are ignored. A process that has the file open keeps writing to it across the
// rename.
void PrivateReceiveDir::TakeFirst(const std::string& name) {
  first_name_ = name;
  if (rename(JoinHost(in_dir_, name).c_str(), JoinHost(keep_dir_, name).c_str()) == 0) {
    first_moved_ = true;
    rmdir(in_dir_.c_str());
  }
}

void PrivateReceiveDir::OnWatch() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = read(watch_fd_.get(), buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length: the header is followed by len bytes of name, padded with zeros,
      // hence the strnlen below.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || (event->mask & IN_ISDIR) || !first_name_.empty()) continue;
      TakeFirst(std::string(event->name, strnlen(event->name, event->len)));
    }
  }
}

std::string PrivateReceiveDir::first_path() const {
  if (first_name_.empty()) return "";
  return JoinHost(first_moved_ ? keep_dir_ : in_dir_, first_name_);
}


Status PlaceNoClobber(const std::string& from, const std::string& to) {
  const int err = PlaceOrErrno(from, to);
  return err == 0 ? Status::Ok() : StatusFromErrno(err);
}

}  // namespace qelmo
