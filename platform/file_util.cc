#include "common/text_util.h"
#include "platform/file_util.h"
#include "platform/host_fs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/status.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

constexpr size_t kCopyBlock = 1024;

bool IsDriveLetter(char c) {
  c = FoldAscii(c);
  return c >= 'A' && c <= 'Z';
}

// The host path of a name, or why there is none.
Status Resolve(std::string_view name, std::string* host) {
  if (name.empty()) return Status::DosError(kDosFileNotFound, "no file named");
  return ResolveDosPath(name, host);
}

// The cwd relative to the root of `letter` as "\DIR\SUB" ("\" at the root),
// or false when the cwd is not on that drive.
bool PathOnDrive(const std::string& cwd, char letter, std::string* directory) {
  std::string root = DriveRoot(letter);
  if (root.empty()) return false;
  std::vector<std::string> roots = {root};
  char real[PATH_MAX];
  if (realpath(root.c_str(), real) != nullptr) roots.emplace_back(real);
  for (const std::string& r : roots) {
    std::string base = r == "/" ? "" : r;
    if (cwd.compare(0, base.size(), base) != 0) continue;
    if (cwd.size() > base.size() && cwd[base.size()] != '/') continue;
    std::string rest = cwd.substr(base.size());
    std::string out = "\\";
    for (char c : rest) {
      if (c == '/') {
        if (out.back() != '\\') out += '\\';
      } else {
        out += c;
      }
    }
    if (out.size() > 1 && out.back() == '\\') out.pop_back();
    *directory = out;
    return true;
  }
  return false;
}

Status UnmappedDrive(char letter) {
  return Status::DosError(kDosInvalidDrive, std::string("drive ") + letter + ": is not mapped");
}

Status NoDate(std::string_view time_text, std::string_view date_text) {
  return Status::DosError(kDosInvalidFunction,
                          "no date and time: " + std::string(time_text) + " " + std::string(date_text));
}

// Reads a number of 1 to 4 digits from `text` at `pos`, then skips one
// separator from `separators`.
bool ReadField(std::string_view text, size_t& pos, int& value, std::string_view separators) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < 4) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  if (!separators.empty()) {
    if (pos >= text.size() || separators.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
  }
  return true;
}

}  // namespace

bool PathMissing(std::string_view name) {
  std::string host;
  if (!Resolve(name, &host).ok()) return true;
  struct stat st;
  return stat(host.c_str(), &st) != 0;
}

bool FileExists(std::string_view name) {
  std::string host;
  if (!Resolve(name, &host).ok()) return false;
  // Regular files only, opened without blocking: a FIFO in a file area must
  // not hang the door, and what the door then reads must be a file.
  return OpenFileForReading(host).ok();
}

Status DeleteFile(std::string_view name) {
  std::string host;
  if (Status resolved = Resolve(name, &host); !resolved.ok()) return resolved;
  if (unlink(host.c_str()) != 0) return StatusFromErrno(errno, "cannot delete " + host);
  return Status::Ok();
}

Status CopyFile(std::string_view source, std::string_view target) {
  std::string from, to;
  if (Status resolved = Resolve(source, &from); !resolved.ok()) return resolved;
  if (Status resolved = Resolve(target, &to); !resolved.ok()) return resolved;
  Result<UniqueFd> opened = OpenFileForReading(from);  // regular files only
  if (!opened.ok()) return opened.status();
  UniqueFd in = std::move(*opened);
  struct stat src;
  if (fstat(in.get(), &src) != 0) return StatusFromErrno(errno, from);
  // Truncating the target would destroy the source when both are one file;
  // a target that is no regular file (a FIFO, a device) is no file to copy to.
  struct stat dst;
  if (stat(to.c_str(), &dst) == 0) {
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      return Status::DosError(kDosAccessDenied, "cannot copy " + from + " onto itself");
    }
    if (!S_ISREG(dst.st_mode)) return Status::DosError(kDosAccessDenied, to + " is no regular file");
  }
  // A new target takes the source's permission bits (a copied program stays runnable).
  // O_NONBLOCK: a FIFO or device as the target fails instead of blocking.
  UniqueFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, src.st_mode & 0777));
  struct stat out_st;
  if (out && (fstat(out.get(), &out_st) != 0 || !S_ISREG(out_st.st_mode))) {
    out.reset();
    errno = EACCES;
  }
  if (!out) return StatusFromErrno(errno, to);
  Status copied;
  char block[kCopyBlock];
  for (;;) {
    ssize_t n = read(in.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      copied = StatusFromErrno(errno, from);
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out.get(), std::string_view(block, static_cast<size_t>(n)))) {
      copied = StatusFromErrno(errno, to);
      break;
    }
  }
  if (copied.ok()) {
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (futimens(out.get(), times) != 0) copied = StatusFromErrno(errno, to);
  }
  in.reset();
  if (!out.Close() && copied.ok()) copied = StatusFromErrno(errno, to);
  return copied;
}

Status SetFileDate(std::string_view name, std::string_view time_text, std::string_view date_text) {
  int hour, minute, second, month, day, year;
  size_t t = 0, d = 0;
  if (!ReadField(time_text, t, hour, ":") || !ReadField(time_text, t, minute, ":") ||
      !ReadField(time_text, t, second, "") || !ReadField(date_text, d, month, "-/") ||
      !ReadField(date_text, d, day, "-/") || !ReadField(date_text, d, year, "")) {
    return NoDate(time_text, date_text);
  }
  if (year < 100) year += year < 80 ? 2000 : 1900;
  const std::optional<time_t> stamp = LocalEpochSeconds(WallTime{year, month, day, hour, minute, second, 0});
  if (!stamp) return NoDate(time_text, date_text);
  std::string host;
  if (Status resolved = Resolve(name, &host); !resolved.ok()) return resolved;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = *stamp;
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) return StatusFromErrno(errno, host);
  return Status::Ok();
}

Status ChangeDrive(std::string_view path) {
  bool has_drive = (path.size() == 1 && IsDriveLetter(path[0])) ||
                   (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]));
  if (!has_drive) return Status::Ok();
  char letter = FoldAscii(path[0]);
  std::string root = DriveRoot(letter);
  if (root.empty()) return UnmappedDrive(letter);
  const Result<std::string> cwd = ReadCurrentDir();
  std::string ignored;
  if (cwd.ok() && PathOnDrive(*cwd, letter, &ignored)) return Status::Ok();
  if (chdir(root.c_str()) != 0) return DirectoryStatusFromErrno(errno, root);
  return Status::Ok();
}

Status ChangeDir(std::string_view path) {
  std::string host;
  if (path.empty()) return Status::DosError(kDosPathNotFound, "no directory named");
  if (Status resolved = ResolveDosPath(path, &host); !resolved.ok()) return resolved;
  if (chdir(host.c_str()) != 0) return DirectoryStatusFromErrno(errno, host);
  return Status::Ok();
}

Result<std::string> ReadCurrentDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return DirectoryStatusFromErrno(errno, "the current directory");
  return std::string(buffer);
}

Result<std::string> WorkingDir(std::string_view drive_text) {
  const Result<std::string> found = ReadCurrentDir();
  if (!found.ok()) return found.status();
  const std::string& cwd = *found;
  std::string directory;
  if (drive_text.empty()) {
    char letter = CurrentDrive();
    if (letter == 0 || !PathOnDrive(cwd, letter, &directory)) directory = cwd;
  } else {
    char letter = FoldAscii(drive_text[0]);
    if (!IsDriveLetter(letter) || DriveRoot(letter).empty()) return UnmappedDrive(drive_text[0]);
    // Another drive's current directory is its root. (assign: g++ 12 takes
    // `= "\\"` here for an overlapping copy, a false -Wrestrict.)
    if (!PathOnDrive(cwd, letter, &directory)) directory.assign(1, '\\');
  }
  return directory;
}

char CurrentDrive() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return 0;
  std::string dos = DosPathOf(buffer);
  return dos.size() >= 2 && dos[1] == ':' ? dos[0] : 0;
}

}  // namespace qelmo
