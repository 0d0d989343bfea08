#include "platform/shared_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string BaseNameOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

int OpenDirectory(const std::string& directory, int* fd) {
  *fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*fd >= 0) return kDosOk;
  return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno);
}

}  // namespace

SharedFileLock::SharedFileLock(const std::string& host_path) {
  error_ = OpenDirectory(DirectoryOf(host_path), &fd_);
  if (error_ != kDosOk) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = DosErrorFromErrno(errno);
    close(fd_);
    fd_ = -1;
    return;
  }
}

SharedFileLock::~SharedFileLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

int ReadWholeFile(const std::string& host_path, std::string* contents, bool* exists) {
  contents->clear();
  if (exists != nullptr) *exists = false;
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && exists != nullptr) return kDosOk;
    return DosErrorFromErrno(errno);
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int rc = DosErrorFromErrno(errno);
      close(fd);
      contents->clear();
      return rc;
    }
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (exists != nullptr) *exists = true;
  return kDosOk;
}

int ReplaceFileContents(const std::string& host_path, std::string_view contents) {
  std::string directory = DirectoryOf(host_path);
  // A dot name: directory listings skip it should one be left by a crash.
  std::string temp = directory + "/." + BaseNameOf(host_path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno);

  struct stat old;
  mode_t mode = stat(host_path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  int err = 0;
  if (!WriteAll(fd, contents) || fchmod(fd, mode) != 0 || fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), host_path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return DosErrorFromErrno(err);
  }
  // Make the rename itself durable.
  int dir_fd = -1;
  if (OpenDirectory(directory, &dir_fd) == kDosOk) {
    if (fsync(dir_fd) != 0 && errno != EINVAL) err = errno;
    close(dir_fd);
  }
  return err == 0 ? kDosOk : DosErrorFromErrno(err);
}

int RewriteSharedFile(const std::string& host_path,
                      const std::function<bool(const std::string& old_contents, std::string* new_contents)>& edit,
                      bool missing_ok) {
  SharedFileLock lock(host_path);
  if (lock.error() != kDosOk) return lock.error();
  std::string old_contents;
  bool exists = false;
  if (int rc = ReadWholeFile(host_path, &old_contents, &exists); rc != kDosOk) return rc;
  if (!exists && !missing_ok) return kDosFileNotFound;
  std::string new_contents;
  if (!edit(old_contents, &new_contents)) return kDosOk;
  return ReplaceFileContents(host_path, new_contents);
}

int AppendLogLine(const std::string& host_path, std::string_view line) {
  int fd = open(host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return DosErrorFromErrno(errno);
  // One write() for the whole line; the loop only finishes a short write.
  int err = WriteAll(fd, line) ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;
  return err == 0 ? kDosOk : DosErrorFromErrno(err);
}

}  // namespace qelmo
