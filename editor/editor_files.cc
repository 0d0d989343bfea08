/*
 * Maps the DOS names the editor uses to host paths and loads, saves, copies or deletes the files
 * behind them. Loading, saving and copying resolve the name first and stop with that status if it
 * fails, except that loading takes a missing path as a missing file. Saving then locks and
 * replaces the end of any symbolic link chain, while a damaged file's bytes go to a spare name
 * beside it.
 */
#include "editor/editor_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/dos_command.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// The file a write to `path` must replace: `path` itself, or the end of its
// chain of symbolic links (a dangling link's target is created). Relative
// link targets are taken from the link's directory.
std::string WriteTarget(std::string path) {
  // Bounds the walk, so links that form a circle cannot loop forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A failed lstat also ends the walk, which is how a dangling link yields its missing target as
    // the path to create.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) return path;
    // readlink adds no terminating zero, so the length must come from `n`.
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    if (target[0] != '/') {
      std::size_t slash = path.rfind('/');
      // A link "cfg/a" to "b" gives "cfg/b"; without a slash in the path the target stands alone.
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = target;
  }
  return path;
}

}  // namespace

Status LoadEditorFile(std::string_view name, std::string* contents, bool* exists) {
  std::string host;
  if (Status resolved = ResolveDosPath(name, &host); !resolved.ok()) {
    contents->clear();
    *exists = false;
    return resolved.dos_code() == kDosPathNotFound ? Status::Ok() : resolved;
  }
  return ReadWholeFile(host, contents, exists);
}

Status SaveEditorFile(std::string_view name, std::string_view contents) {
  std::string host;
  if (Status resolved = ResolveDosPath(name, &host); !resolved.ok()) return resolved;
  // The lock object lives until the function returns, so the replacement happens while it is held.
  SharedFileLock lock(host);
  if (!lock.status().ok()) return lock.status();
  return ReplaceFileContents(WriteTarget(host), contents);
}

Status KeepDamagedCopy(std::string_view name, std::string_view contents, std::string* kept) {
  kept->clear();
  std::string host;
  if (Status resolved = ResolveDosPath(name, &host); !resolved.ok()) return resolved;
  const size_t slash = host.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : host.substr(0, slash);
  const std::string file = slash == std::string::npos ? host : host.substr(slash + 1);
  const size_t dot = file.rfind('.');
  // A name whose only dot comes first, such as ".cnf", is all stem.
  const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  // Ends true only if the stem has an upper-case letter and no lower-case one: "QELMO" gives
  // "QELMO.BAD", "Qelmo" gives "Qelmo.bad", and "123" gives "123.bad".
  bool upper = false;
  for (char ch : stem) {
    if (std::islower(static_cast<unsigned char>(ch))) {
      upper = false;
      break;
    }
    if (std::isupper(static_cast<unsigned char>(ch))) upper = true;
  }
  for (int n = 0; n <= 99; ++n) {
    char extension[4];
    std::snprintf(extension, sizeof extension, n == 0 ? "bad" : "b%02d", n);
    std::string candidate = stem + "." + extension;
    if (upper) {
      for (char& ch : candidate) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    std::string candidate_host;
    if (Status resolved = ResolveDosPath(dir + "/" + candidate, &candidate_host); !resolved.ok()) return resolved;
    std::string held;
    bool exists = false;
    struct stat st;
    // lstat makes even a dangling link count as taken, so the copy is never written through one.
    if (lstat(candidate_host.c_str(), &st) == 0) {
      // Taken, unless it is a copy of these very bytes.
      if (S_ISREG(st.st_mode) && ReadWholeFile(candidate_host, &held, &exists).ok() && exists &&
          held == contents) {
        *kept = candidate_host.substr(candidate_host.rfind('/') + 1);
        // The name reported is the one found on disk, whose case may differ from the candidate's.
        return Status::Ok();
      }
      continue;
    }
    if (Status written = ReplaceFileContents(candidate_host, contents); !written.ok()) return written;
    struct stat original;
    // Runs after the write, which would otherwise set a new time. A failure here does not undo the
    // copy.
    if (stat(host.c_str(), &original) == 0) {
      const struct timespec times[2] = {original.st_atim, original.st_mtim};
      utimensat(AT_FDCWD, candidate_host.c_str(), times, 0);
    }
    *kept = candidate;
    return Status::Ok();
  }
  // Reached only when all 100 names, "bad" and "b01" to "b99", are in use by other contents.
  return Status::DosError(kDosAccessDenied, "every name for a copy of " + host + " is taken");
}

void DeleteEditorFile(std::string_view name) {
  DosDelete({std::string(name)}, [](std::string_view) {});
}

std::string DosErrorText(DosCode code) {
  switch (code) {
    case kDosFileNotFound: return "File not found";
    case kDosPathNotFound: return "Path not found";
    case kDosAccessDenied: return "Access denied";
    case kDosTooManyOpenFiles: return "Too many open files";
    case kDosWriteProtected: return "Write protected";
    case kDosDiskFull: return "Disk full";
    case kDosSharingViolation: return "Sharing violation";
    case kDosLockViolation: return "Lock violation";
    default:
      return "DOS error " + std::to_string(Number(code));
  }
}

}  // namespace qelmo
