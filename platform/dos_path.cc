#include "platform/dos_path.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Lexical clean-up of an absolute host path: no doubled or trailing slashes.
std::string TidyHostPath(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The drive whose root (as set, or as the real path behind it) holds
// `host_path`, the longest root winning. Returns the letter and the length of
// the matched root, or letter 0.
char DriveHolding(std::string_view host_path, size_t* root_length) {
  char best = 0;
  size_t best_length = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = DriveRoot(letter);
    if (root.empty()) continue;
    std::string roots[2] = {root, ""};
    char real[PATH_MAX];
    if (realpath(root.c_str(), real) != nullptr) roots[1] = TidyHostPath(real);
    for (const std::string& candidate : roots) {
      if (candidate.empty() || !IsUnderHostDir(host_path, candidate)) continue;
      size_t length = candidate == "/" ? 0 : candidate.size();
      if (best == 0 || length > best_length) {
        best = letter;
        best_length = length;
      }
    }
  }
  if (root_length != nullptr) *root_length = best_length;
  return best;
}

// Finds `name` in host directory `dir` by the rule in the header: the
// all-upper-case spelling, else the exact one, else the first other
// spelling in byte order. Empty when none. The two likely spellings are
// tried directly, so only an odd spelling costs a directory scan.
std::string MatchComponent(const std::string& dir, const std::string& name) {
  struct stat st;
  std::string upper = name;
  for (char& c : upper) c = FoldAscii(c);
  if (lstat(JoinHost(dir, upper).c_str(), &st) == 0) return upper;
  if (lstat(JoinHost(dir, name).c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (!EqualsIgnoreCase(entry, name)) continue;
    if (best.empty() || entry < best) best = entry;
  }
  closedir(d);
  return best;
}

// The host path of `path` into *host_path: true when it resolved; false
// with *host_path as far as resolution got ("" for a NUL byte or a drive
// that is not mapped).
bool Resolve(std::string_view path, std::string* host_path) {
  if (path.find('\0') != std::string_view::npos) return false;
  std::string base;   // host directory the components start from
  std::string floor;  // ".." never climbs above this (the drive root)
  std::string_view rest = path;

  if (!rest.empty() && rest[0] == '/') {
    base = "/";
    floor = "/";
  } else if (rest.size() >= 2 && rest[1] == ':') {
    base = DriveRoot(rest[0]);
    if (base.empty()) return false;
    floor = base;
    rest.remove_prefix(2);
  } else {
    // No drive: the current directory, or for a leading "\" the root of the
    // drive holding it (the host root when the cwd is on no mapped drive).
    std::string cwd = CurrentHostDir();
    size_t root_length = 0;
    char drive = DriveHolding(cwd, &root_length);
    floor = drive != 0 && root_length > 0 ? cwd.substr(0, root_length) : "/";
    base = (!rest.empty() && IsSeparator(rest[0])) ? floor : cwd;
  }

  // Split, then apply "." and ".." lexically as DOS does, never climbing
  // above the drive root.
  std::vector<std::string> parts;
  std::string current = base;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string part(rest.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(std::move(part));
    } else if (!parts.empty()) {
      parts.pop_back();
    } else if (current.size() > floor.size()) {
      size_t slash = current.rfind('/');
      current = slash == 0 ? "/" : current.substr(0, slash);
      if (current.size() < floor.size()) current = floor;
    }
  }

  bool result = true;
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string found = missing ? "" : MatchComponent(current, parts[i]);
    if (found.empty()) {
      // The name's own directory must exist: "FILES.BBS\X" is no new file.
      struct stat st;
      if (!missing && (stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        result = false;
      }
      missing = true;
      found = parts[i];
      // A directory on the way that is not there (or is not a directory).
      if (i + 1 < parts.size()) result = false;
    }
    current = JoinHost(current, found);
  }
  *host_path = current;
  return result;
}

// Why `path` did not resolve, in words that name the fix (see
// DescribePathProblem); `host` is how far Resolve got.
std::string UnresolvedReason(std::string_view path, const std::string& host) {
  if (path.size() >= 2 && path[1] == ':' && path[0] != '/') {
    const char letter = FoldAscii(path[0]);
    if (letter < 'A' || letter > 'Z') return "drive " + std::string(path.substr(0, 2)) + " is no drive";
    if (DriveRoot(letter).empty()) {
      return std::string("drive ") + letter + ": is not mapped (set QELMO_DRIVE_" + letter + " to its host directory)";
    }
  }
  if (host.empty()) return std::string(path) + ": not a path";
  // The first part on the way that is not there, or is no directory.
  std::string prefix;
  size_t at = 1;
  while (at <= host.size()) {
    const size_t slash = host.find('/', at);
    prefix = host.substr(0, slash);
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0) return prefix + ": " + std::strerror(errno);
    if (slash == std::string::npos) break;
    if (!S_ISDIR(st.st_mode)) return prefix + ": Not a directory";
    at = slash + 1;
  }
  return host + ": No such file or directory";
}

}  // namespace

std::string DriveRoot(char drive) {
  char letter = FoldAscii(drive);
  if (letter < 'A' || letter > 'Z') return "";
  char variable[] = "QELMO_DRIVE_X";
  variable[sizeof variable - 2] = letter;
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return "";
  return TidyHostPath(value);
}

bool IsPlainDosFileName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || c == ':' || IsSeparator(c)) return false;
  }
  return true;
}

Status ResolveDosPath(std::string_view path, std::string* host_path) {
  std::string host;
  const bool resolved = Resolve(path, &host);
  if (host_path != nullptr) *host_path = host;
  if (resolved) return Status::Ok();
  return Status::DosError(kDosPathNotFound, UnresolvedReason(path, host));
}

std::string DescribePathProblem(std::string_view path, bool writable) {
  std::string host;
  if (const Status resolved = ResolveDosPath(path, &host); !resolved.ok()) return resolved.reason();
  if (host.empty()) return std::string(path) + ": not a path";
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    const int missing = errno;
    if (!writable) return host + ": " + std::strerror(missing);
    const size_t slash = host.rfind('/');
    const std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    if (access(dir.c_str(), W_OK | X_OK) != 0) return dir + ": " + std::strerror(errno);
    return "";
  }
  if (access(host.c_str(), writable ? (R_OK | W_OK) : R_OK) != 0) return host + ": " + std::strerror(errno);
  // The door never replaces a file the sysop made read-only, whoever runs it.
  if (writable && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    return host + ": " + std::strerror(EACCES) + " (read-only)";
  }
  return "";
}

std::string HostPath(std::string_view path) {
  std::string host;
  if (ResolveDosPath(path, &host).ok()) return host;
  // Nothing can exist below /dev/null: open() fails with ENOTDIR (path not
  // found), and so does anything a caller appends to this directory.
  return "/dev/null/unresolved";
}

std::string DosPathOf(std::string_view host_path) {
  std::string tidy = TidyHostPath(host_path);
  if (tidy.empty() || tidy[0] != '/') return std::string(host_path);
  size_t root_length = 0;
  char drive = DriveHolding(tidy, &root_length);
  if (drive == 0) return std::string(host_path);
  std::string out;
  out += drive;
  out += ":\\";
  std::string_view rest = std::string_view(tidy).substr(root_length);
  while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  for (char c : rest) out += c == '/' ? '\\' : c;
  return out;
}

}  // namespace qelmo
