#include "xfer/batch_receive.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/stored_name.h"
#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/host_fs.h"
#include "platform/shared_file.h"
#include "platform/unique_fd.h"
#include "xfer/receive_store.h"
#include "xfer/xfer_command.h"

namespace qelmo {
namespace {

// Deeper than this a sender's tree is not followed (rz makes no such tree;
// the cap only bounds the recursion).
constexpr int kMaxTreeDepth = 64;
// Attempts at a free name when another writer takes the chosen one first.
constexpr int kPlaceAttempts = 8;

// The names in the directory open as `dir_fd` (which stays open).
std::vector<std::string> NamesIn(int dir_fd) {
  std::vector<std::string> names;
  UniqueFd copy(dup(dir_fd));
  if (!copy) return names;
  DIR* d = fdopendir(copy.get());
  if (d == nullptr) return names;
  copy.release();  // closedir closes it
  rewinddir(d);
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

bool RemoveAt(int parent_fd, const std::string& name, int depth) {
  struct stat st;
  if (fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT;
  if (depth >= kMaxTreeDepth) return false;
  // A sender's mode bits must not keep us out of what is ours (best effort:
  // the open below says whether it worked).
  [[maybe_unused]] const int opened_up = fchmodat(parent_fd, name.c_str(), 0700, 0);
  UniqueFd fd(openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  bool all = true;
  for (const std::string& child : NamesIn(fd.get())) {
    if (!RemoveAt(fd.get(), child, depth + 1)) all = false;
  }
  fd.reset();
  return unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 && all;
}

// The names in `dir`, upper-cased: what a name of any case would meet there.
std::set<std::string> FoldedNamesIn(const std::string& dir) {
  std::set<std::string> names;
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return names;
  for (const std::string& name : NamesIn(fd.get())) names.insert(UpperCased(name));
  return names;
}

ReceivedLine Refused(const std::string& name, std::string why) {
  ReceivedLine line;
  line.letter = 'E';
  line.name = LoggableForm(name);
  line.why = LoggableForm(name) + ": " + std::move(why);
  return line;
}

struct OnDisk {
  std::string name;
  uint64_t size = 0;
  bool taken = false;
  bool reported = false;
};

// Moves `from` into `dest_dir` under the first free stored name for `name`;
// the line for the log.
ReceivedLine Place(const std::string& from, const std::string& name, uint64_t size, const std::string& dest_dir,
                   std::set<std::string>* folded) {
  // The log must be able to name anything stored there.
  if (!IsLoggableName(DosPathOf(JoinHost(dest_dir, "X")))) {
    return Refused(name, "the directory's path cannot stand in the transfer log");
  }
  Status placed = Status::Ok();
  bool taken = true;
  for (int attempt = 0; attempt < kPlaceAttempts && taken; ++attempt) {
    const std::string stored =
        UnusedStoredName(name, "", [&](const std::string& candidate) { return folded->count(UpperCased(candidate)) != 0; });
    const std::string to = JoinHost(dest_dir, stored);
    placed = PlaceNoClobber(from, to);
    if (placed.ok()) {
      folded->insert(UpperCased(stored));
      ReceivedLine line;
      line.letter = 'Z';
      line.bytes = size;
      line.name = DosPathOf(to);
      return line;
    }
    // Someone else's file of that name came meanwhile: look again.
    taken = placed.dos_code() == kDosFileExists;
    if (taken) *folded = FoldedNamesIn(dest_dir);
  }
  return Refused(name, "cannot store the received file: " + placed.reason());
}

}  // namespace

FlatReceiveDir::~FlatReceiveDir() {
  fd_.reset();
  if (!path_.empty()) RemoveTree(path_);
}

Status FlatReceiveDir::Create() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = JoinHost(tmp != nullptr && *tmp == '/' ? tmp : "/tmp", "qelmo-rz.XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    return StatusFromErrno(errno, "cannot make a receive directory");
  }
  path_ = pattern;
  fd_.reset(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd_) {
    return StatusFromErrno(errno, "cannot open the receive directory");
  }
  return Status::Ok();
}

bool IsPlainReceivedName(const std::string& name) {
  return IsLoggableName(name) && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

bool RemoveTree(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  UniqueFd fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  return RemoveAt(fd.get(), name, 0);
}

std::vector<ReceivedLine> TakeReceivedFiles(const std::string& dir, const std::vector<DriverFileReport>& reports,
                                            const std::string& dest_dir) {
  std::vector<ReceivedLine> lines;
  std::vector<std::pair<std::string, std::string>> thrown_away;  // name, why
  std::vector<OnDisk> files;
  UniqueFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir_fd) {
    std::vector<std::string> names = NamesIn(dir_fd.get());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      struct stat st;
      if (fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(st.st_mode)) {
        RemoveAt(dir_fd.get(), name, 0);
        thrown_away.emplace_back(name, "not a regular file; removed");
      } else if (!IsPlainReceivedName(name)) {
        unlinkat(dir_fd.get(), name.c_str(), 0);
        thrown_away.emplace_back(name, "name holds a blank or a control byte, or is hidden; removed");
      } else {
        // Ours to read and move, whatever mode the sender asked for (best
        // effort: the move says whether it worked).
        [[maybe_unused]] const int made_ours = fchmodat(dir_fd.get(), name.c_str(), 0600, 0);
        files.push_back({name, static_cast<uint64_t>(st.st_size)});
      }
    }
  }

  // Report order, which is the order the sender sent in; each file on disk
  // answers at most one entry.
  std::vector<const OnDisk*> accepted;
  std::vector<size_t> accepted_line;
  for (const DriverFileReport& report : reports) {
    OnDisk* match = nullptr;
    for (OnDisk& file : files) {
      if (file.name != report.name) continue;
      file.reported = true;
      if (!file.taken && report.whole && !report.refused && file.size == report.bytes) match = &file;
    }
    if (match == nullptr) {
      lines.push_back(Refused(report.name, report.whole ? "no received file of that name and size"
                                                        : "not received whole"));
      continue;
    }
    match->taken = true;
    accepted.push_back(match);
    accepted_line.push_back(lines.size());
    lines.emplace_back();
  }
  for (const OnDisk& file : files) {
    if (file.taken) continue;
    unlinkat(dir_fd.get(), file.name.c_str(), 0);
    if (!file.reported) lines.push_back(Refused(file.name, "not reported by the driver; removed"));
  }
  for (const auto& thrown : thrown_away) {
    const bool reported = std::any_of(reports.begin(), reports.end(),
                                      [&](const DriverFileReport& report) { return report.name == thrown.first; });
    if (!reported) lines.push_back(Refused(thrown.first, thrown.second));
  }

  if (!accepted.empty()) {
    // The lock the nodes take for the upload list: no two of them choose
    // names in the upload directory at once. Without it (it could not be
    // had) only that is lost: PlaceNoClobber still never replaces a file.
    SharedFileLock lock(JoinHost(dest_dir, "FILES.BBS"));
    std::set<std::string> folded = FoldedNamesIn(dest_dir);
    for (size_t i = 0; i < accepted.size(); ++i) {
      const std::string from = JoinHost(dir, accepted[i]->name);
      lines[accepted_line[i]] = Place(from, accepted[i]->name, accepted[i]->size, dest_dir, &folded);
      unlink(from.c_str());
    }
  }
  return lines;
}

}  // namespace qelmo
