/*
 * Turns a program name into the path of a host file that can be run. FindProgram and
 * FindExecutable both walk the directories SearchDirs takes from a colon-separated list, and the
 * first directory with a fit ends the walk. FindProgram hands each directory to SearchDir, which
 * tries DOS spellings, while FindExecutable tests one exact path per directory. The remaining
 * functions work out the helper directory and join it with PATH into one search path. Nothing is
 * cached, so each lookup asks the file system again.
 */
#include "platform/program_search.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/text_util.h"
#include "platform/dos_command_paths.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

// SearchDir cuts a matched suffix off as four characters, so a suffix of another length cannot
// simply be added here.
bool IsDosProgramSuffix(std::string_view name) {
  return EndsWithIgnoringCase(name, ".EXE") || EndsWithIgnoringCase(name, ".COM") ||
         EndsWithIgnoringCase(name, ".BAT");
}

// The regular-file test is needed because directories usually carry execute permission too.
bool IsExecutableFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

// A batch file is read by the interpreter, not executed by the kernel, so read permission is
// enough for it.
bool Qualifies(const std::string& host) {
  if (!EndsWithIgnoringCase(host, ".BAT")) return IsExecutableFile(host);
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), R_OK) == 0;
}

// Looks for `base` in one host directory; the wanted names in order of
// preference, each the exact spelling first, then any case.
bool SearchDir(const std::string& dir, std::string_view base, ProgramLocation* found) {
  std::vector<std::string> wanted;
  wanted.emplace_back(base);
  if (IsDosProgramSuffix(base)) {
    // "Scan.exe" may be installed as plain "scan"; a ".BAT" stays a batch.
    if (!EndsWithIgnoringCase(base, ".BAT")) wanted.emplace_back(base.substr(0, base.size() - 4));
  } else {
    // For "dsz" the order is dsz, dsz.COM, dsz.EXE, dsz.BAT.
    for (const char* suffix : {".COM", ".EXE", ".BAT"}) wanted.push_back(std::string(base) + suffix);
  }
  std::vector<std::string> entries;
  bool listed = false;
  for (const std::string& name : wanted) {
    std::string exact = JoinHost(dir, name);
    if (Qualifies(exact)) {
      found->host_path = exact;
      found->batch = EndsWithIgnoringCase(name, ".BAT");
      return true;
    }
    // The directory is listed only once an exact spelling has failed, and the later names reuse
    // that list.
    if (!listed) {
      entries = ListDir(dir);
      listed = true;
    }
    for (const std::string& e : entries) {
      if (!EqualsIgnoreCase(e, name)) continue;
      std::string host = JoinHost(dir, e);
      // An entry that matches but cannot be run is passed over, so it does not hide another
      // spelling that can.
      if (!Qualifies(host)) continue;
      found->host_path = host;
      found->batch = EndsWithIgnoringCase(e, ".BAT");
      return true;
    }
  }
  return false;
}

}  // namespace

std::string OwnProgramDir() {
  char buffer[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

#ifndef QELMO_HELPER_DIR_FROM_BIN
#define QELMO_HELPER_DIR_FROM_BIN "../libexec/qelmo"
#endif

std::string HelperDirFor(const std::string& own_dir, std::string_view from_own) {
  if (own_dir.empty() || from_own.empty()) return own_dir;
  char real[PATH_MAX];
  struct stat st;
  const std::string candidate = JoinHost(own_dir, from_own);
  // realpath also removes the "..": /usr/bin with ../libexec/qelmo gives /usr/libexec/qelmo.
  if (realpath(candidate.c_str(), real) != nullptr && stat(real, &st) == 0 && S_ISDIR(st.st_mode)) return real;
  return own_dir;
}

std::string HelperProgramDir() { return HelperDirFor(OwnProgramDir(), QELMO_HELPER_DIR_FROM_BIN); }

std::vector<std::string> SearchDirs(std::string_view path_list) {
  std::vector<std::string> dirs;
  size_t start = 0;
  // At the last entry end is the list's size, so start moves one past it and the loop stops.
  // "/a::bin:/b" gives /a and /b.
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    std::string_view dir = path_list.substr(start, end - start);
    start = end + 1;
    if (!dir.empty() && dir[0] == '/') dirs.emplace_back(dir);  // else the cwd or a place under it
  }
  return dirs;
}

std::string ChildSearchPath(std::string_view first_dir, std::string_view path_env) {
  std::vector<std::string> dirs;
  if (!first_dir.empty() && first_dir[0] == '/') dirs.emplace_back(first_dir);
  for (std::string& dir : SearchDirs(path_env)) {
    // The first occurrence keeps its place: /h with "/usr/bin:/h:/usr/bin" gives "/h:/usr/bin".
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
  }
  std::string out;
  for (const std::string& dir : dirs) {
    if (!out.empty()) out += ':';
    out += dir;
  }
  return out;
}

std::string FindExecutable(std::string_view name, std::string_view path_list, int* error) {
  int err = ENOENT;
  std::string found;
  auto consider = [&](const std::string& candidate) {
    if (IsExecutableFile(candidate)) {
      found = candidate;
      return true;
    }
    // The search goes on after this, and a later directory without the name does not set the error
    // back to ENOENT.
    if (access(candidate.c_str(), F_OK) == 0) err = EACCES;
    return false;
  };
  if (name.find('/') != std::string_view::npos) {
    consider(std::string(name));
  } else if (!name.empty()) {
    for (const std::string& dir : SearchDirs(path_list)) {
      if (consider(JoinHost(dir, name))) break;
    }
  }
  // On success *error is left untouched, so callers must test the returned path first.
  if (found.empty() && error != nullptr) *error = err;
  return found;
}

bool FindProgram(std::string_view name, std::string_view path_list, ProgramLocation* found) {
  if (name.empty()) return false;
  std::string_view dir_part;
  std::string_view base;
  SplitLast(name, &dir_part, &base);
  if (base.empty()) return false;
  if (!dir_part.empty()) {
    std::string dir;
    if (!ResolveDirPart(dir_part, &dir).ok()) return false;
    return SearchDir(dir, base, found);
  }
  // Directory order outranks spelling: scan.BAT in the first directory wins over an exact scan in
  // the second.
  for (const std::string& dir : SearchDirs(path_list)) {
    if (SearchDir(dir, base, found)) return true;
  }
  return false;
}

}  // namespace qelmo
