/*
 * Decides whether a DOS path names a file of the upload directory, by comparing real host paths
 * instead of spellings. LocateUpload builds on UploadDirectoryPlace and adds the test of the file
 * itself; OnlySpellingOf starts from a place already found and searches its directory without
 * regard to case. The answers describe the disk at the moment of the call, and nothing here locks
 * or changes it.
 */
#include "door/library/uploads/upload_place.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "common/text_util.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"

namespace qelmo {

std::string RealHostPath(const std::string& host_path) {
  char buffer[PATH_MAX];
  if (realpath(host_path.c_str(), buffer) == nullptr) return "";
  return buffer;
}

std::string RealHostDirectory(const std::string& host_path) {
  const std::string real = RealHostPath(host_path);
  struct stat st {};
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return real;
}

std::string NodeDirectory() {
  const Result<std::string> cwd = ReadCurrentDir();
  return cwd.ok() ? *cwd : std::string();
}

bool IsRegularNoFollow(const std::string& host_path) {
  // lstat looks at the link itself, where stat would report the file it points to.
  struct stat st {};
  return lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<UploadPlace> UploadDirectoryPlace(const std::string& upload_path, const std::string& dos_path) {
  std::string upload_host;
  if (!ResolveDosPath(upload_path, &upload_host).ok()) return Status::Error("the upload directory cannot be found");
  UploadPlace place;
  place.dir = RealHostPath(upload_host);
  std::string host;
  // An unresolved upload directory must stop here: its "" would equal the "" of a missing parent
  // below and count as a match.
  if (place.dir.empty() || !ResolveDosPath(dos_path, &host).ok()) {
    return Status::Error("the upload directory or the file's directory cannot be found");
  }
  const size_t cut = host.find_last_of('/');
  // A bare name belongs to the current directory. Otherwise the slash is kept in the cut, so that
  // a file in the root gives "/" and not an empty path.
  const std::string parent = cut == std::string::npos ? NodeDirectory() : RealHostPath(host.substr(0, cut + 1));
  place.name = cut == std::string::npos ? host : host.substr(cut + 1);
  if (parent != place.dir) return Status::Error("it is not in the upload directory");
  return place;
}

Result<UploadPlace> LocateUpload(const std::string& upload_path, const std::string& dos_path) {
  Result<UploadPlace> place = UploadDirectoryPlace(upload_path, dos_path);
  if (!place.ok()) return place;
  const std::string& name = place->name;
  if (name.empty() || name == "." || name == ".." || !IsRegularNoFollow(place->Path())) {
    return Status::Error("no regular file of that name is in the upload directory");
  }
  return place;
}

std::optional<UploadPlace> OnlySpellingOf(const UploadPlace& place) {
  DirSearch search;
  DirEntry entry;
  std::string only;
  int count = 0;
  // Directories and hidden entries are searched too, so a twin of either kind still makes the name
  // ambiguous.
  for (Status rc = FindFirst(search, entry, place.dir, place.name, kAttrDirectory | kAttrHidden); rc.ok();
       rc = FindNext(search, entry)) {
    const std::string found = TrimRight(entry.name);
    // The search takes a pattern, so each hit is compared as a whole name before it counts.
    if (!EqualsIgnoreCase(found, place.name)) continue;
    ++count;
    only = found;
  }
  // With TWIN.TXT and twin.txt both present the count is 2 and neither is chosen; with no match it
  // is 0 and the empty name is never looked up.
  if (count != 1 || !IsRegularNoFollow(place.PathOf(only))) return std::nullopt;
  return UploadPlace{place.dir, only};
}

}  // namespace qelmo
