#include "common/text_util.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace qelmo {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

// One part (name or extension). "*" takes whatever is left; "?" takes one
// character, or none once the text is used up.
bool MatchPart(std::string_view text, std::string_view pattern) {
  size_t t = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (t < text.size()) ++t;
      continue;
    }
    if (t >= text.size() || FoldAscii(text[t]) != FoldAscii(p)) return false;
    ++t;
  }
  return t == text.size();
}

std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, std::string_view()};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

Status NoMoreFiles() { return Status::DosError(kDosNoMoreFiles, "no more files"); }

// Two digits of 0-99 at `out`.
void PutTwo(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// localtime_r for the many times of one directory listing, which mostly
// fall on few days: the last day met is kept, and a time on it is worked out
// from its midnight. A day is kept only when the zone's offset is the same
// at its first and last second (no clock change falls inside it), so every
// answer is what localtime_r gives.
class LocalDays {
 public:
  void Local(time_t when, struct tm* out) {
    if (when >= day_start_ && when < day_end_) {
      const long into = static_cast<long>(when - day_start_);
      *out = midnight_;
      out->tm_hour = static_cast<int>(into / 3600);
      out->tm_min = static_cast<int>(into / 60 % 60);
      out->tm_sec = static_cast<int>(into % 60);
      return;
    }
    if (localtime_r(&when, out) == nullptr) {
      *out = {};
      return;
    }
    const time_t start = when - (out->tm_hour * 3600 + out->tm_min * 60 + out->tm_sec);
    const time_t last = start + 86399;
    struct tm first, end;
    if (localtime_r(&start, &first) == nullptr || localtime_r(&last, &end) == nullptr) return;
    if (first.tm_mday != out->tm_mday || first.tm_hour != 0 || first.tm_min != 0 || first.tm_sec != 0 ||
        end.tm_mday != out->tm_mday || end.tm_hour != 23 || end.tm_min != 59 || end.tm_sec != 59 ||
        first.tm_gmtoff != end.tm_gmtoff || first.tm_isdst != end.tm_isdst) {
      return;  // a day with a change of clock: not kept
    }
    day_start_ = start;
    day_end_ = last + 1;
    midnight_ = first;
  }

 private:
  time_t day_start_ = 0;
  time_t day_end_ = 0;  // empty until a day is kept
  struct tm midnight_ = {};
};

DirEntry MakeEntry(std::string_view name, const struct stat& st, LocalDays& days) {
  DirEntry entry;
  entry.name.assign(name);
  if (entry.name.size() < 12) entry.name.resize(12, ' ');
  entry.size = st.st_size > std::numeric_limits<int32_t>::max()
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(st.st_size);
  uint16_t attribute = 0;
  if (S_ISDIR(st.st_mode)) attribute |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attribute |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attribute |= kAttrHidden;
  entry.attribute = attribute;
  struct tm local;
  days.Local(st.st_mtime, &local);
  entry.month = static_cast<int16_t>(local.tm_mon + 1);
  entry.day = static_cast<int16_t>(local.tm_mday);
  entry.full_year = static_cast<int16_t>(local.tm_year + 1900);
  entry.year = static_cast<int16_t>((local.tm_year + 1900) % 100);
  entry.hour = static_cast<int16_t>(local.tm_hour);
  entry.minute = static_cast<int16_t>(local.tm_min);
  // Every field is 0-99 (localtime's ranges), so two digits each.
  char date[8] = {0, 0, '/', 0, 0, '/', 0, 0};
  PutTwo(date, entry.month);
  PutTwo(date + 3, entry.day);
  PutTwo(date + 6, entry.year);
  entry.date_text.assign(date, sizeof date);
  char time[5] = {0, 0, ':', 0, 0};
  PutTwo(time, entry.hour);
  PutTwo(time + 3, entry.minute);
  entry.time_text.assign(time, sizeof time);
  return entry;
}

// Lists the entries of the DOS or host directory `directory` that match
// `wildcard` (a name without directory part) into `search`.
Status SearchDirectory(DirSearch& search, DirEntry& entry, std::string_view directory, std::string_view wildcard,
                       int attributes) {
  std::vector<DirEntry> listed;
  if (Status listing = ListDirectory(directory, wildcard, attributes, &listed); !listing.ok()) return listing;
  std::vector<std::pair<std::string, size_t>> order;
  order.reserve(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) order.emplace_back(Upper(TrimRight(listed[i].name)), i);
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return TrimRight(listed[a.second].name) < TrimRight(listed[b.second].name);
  });
  search.matches.reserve(listed.size());
  for (const auto& item : order) search.matches.push_back(std::move(listed[item.second]));
  return FindNext(search, entry);
}

}  // namespace

Status ListDirectory(std::string_view directory, std::string_view wildcard, int attributes,
                     std::vector<DirEntry>* entries) {
  entries->clear();
  std::string host_dir;
  if (Status resolved = ResolveDosPath(directory, &host_dir); !resolved.ok()) return resolved;
  // One open directory, read through readdir (getdents64) and each entry
  // looked at relative to it: no path is built or walked per file.
  const int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryStatusFromErrno(errno, host_dir);
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    close(fd);
    return StatusFromErrno(err, host_dir);
  }
  // Room for about as many entries as the directory's size suggests, so
  // that the list is not moved as it grows (a few bytes of directory per
  // name on every common file system).
  struct stat dir_st;
  if (fstat(fd, &dir_st) == 0 && dir_st.st_size > 0) {
    entries->reserve(std::min<size_t>(static_cast<size_t>(dir_st.st_size) / 24, 1 << 16));
  }
  LocalDays days;
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && (attributes & kAttrHidden) == 0) continue;
    if (!MatchesDosPattern(name, wildcard)) continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) != 0) continue;  // vanished, or a dangling link
    if (S_ISDIR(st.st_mode)) {
      if ((attributes & kAttrDirectory) == 0) continue;
    } else if (!S_ISREG(st.st_mode)) {
      continue;  // devices, pipes and sockets are no files to list
    }
    entries->push_back(MakeEntry(name, st, days));
  }
  closedir(d);  // closes fd too
  return Status::Ok();
}

bool ListedBefore(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*" || pattern == "*.*") return true;
  auto [name_part, ext_part] = SplitName(name);
  auto [name_pattern, ext_pattern] = SplitName(pattern);
  return MatchPart(name_part, name_pattern) && MatchPart(ext_part, ext_pattern);
}

Status FindFirst(DirSearch& search, DirEntry& entry, std::string_view pattern, int attributes) {
  search = DirSearch();
  size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1])) --cut;
  std::string_view directory = pattern.substr(0, cut);
  std::string_view wildcard = pattern.substr(cut);
  if (cut == 0 && pattern.size() >= 2 && pattern[1] == ':') {  // "C:*.ZIP"
    directory = pattern.substr(0, 2);
    wildcard = pattern.substr(2);
  }
  if (wildcard.empty()) return NoMoreFiles();
  return SearchDirectory(search, entry, directory, wildcard, attributes);
}

Status FindFirst(DirSearch& search, DirEntry& entry, std::string_view directory, std::string_view name,
                 int attributes) {
  search = DirSearch();
  if (!IsPlainDosFileName(name)) return NoMoreFiles();
  if (directory.empty()) directory = ".";
  return SearchDirectory(search, entry, directory, name, attributes);
}

Status FindNext(DirSearch& search, DirEntry& entry) {
  if (search.next >= search.matches.size()) return NoMoreFiles();
  entry = search.matches[search.next++];
  return Status::Ok();
}

}  // namespace qelmo
