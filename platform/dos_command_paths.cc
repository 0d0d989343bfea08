/*
 * Turns the directory half of a DOS or host path into a usable host directory and reads its names,
 * so that callers can match the last component themselves.
 */
#include "platform/dos_command_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace qelmo {

void SplitLast(std::string_view path, std::string_view* dir, std::string_view* name) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  // A drive with no separator still splits: C:FOO gives C: and FOO, while C:\FOO was already cut
  // after the backslash.
  if (cut == 0 && path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) cut = 2;
  *dir = path.substr(0, cut);
  *name = path.substr(cut);
}

Status ResolveDirPart(std::string_view dir_part, std::string* host) {
  // An empty part stands for the cwd, so it is resolved as a dot.
  if (Status resolved = ResolveDosPath(dir_part.empty() ? std::string_view(".") : dir_part, host); !resolved.ok()) {
    return resolved;
  }
  struct stat st;
  // Any directory that cannot be used is "path not found" here.
  if (stat(host->c_str(), &st) != 0) return Status::DosError(kDosPathNotFound, *host + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Status::DosError(kDosPathNotFound, *host + ": Not a directory");
  return Status::Ok();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives the same empty list as an empty one.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  // stat follows links, so a link to a directory counts.
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qelmo
