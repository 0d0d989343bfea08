#include "common/text_util.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

#include <dirent.h>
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

DirEntry MakeEntry(const std::string& name, const struct stat& st) {
  DirEntry entry;
  entry.name = name;
  if (entry.name.size() < 12) entry.name.resize(12, ' ');
  entry.size = st.st_size > std::numeric_limits<int32_t>::max()
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(st.st_size);
  uint16_t attribute = 0;
  if (S_ISDIR(st.st_mode)) attribute |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attribute |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attribute |= kAttrHidden;
  entry.attribute = attribute;
  time_t when = st.st_mtime;
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) local = {};
  entry.month = static_cast<int16_t>(local.tm_mon + 1);
  entry.day = static_cast<int16_t>(local.tm_mday);
  entry.year = static_cast<int16_t>((local.tm_year + 1900) % 100);
  entry.hour = static_cast<int16_t>(local.tm_hour);
  entry.minute = static_cast<int16_t>(local.tm_min);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", entry.month, entry.day, entry.year);
  entry.date_text = text;
  std::snprintf(text, sizeof text, "%02d:%02d", entry.hour, entry.minute);
  entry.time_text = text;
  return entry;
}

// Lists the entries of the DOS or host directory `directory` that match
// `wildcard` (a name without directory part) into `search`.
int SearchDirectory(DirSearch& search, DirEntry& entry, std::string_view directory, std::string_view wildcard,
                    int attributes) {
  std::string host_dir;
  if (ResolveDosPath(directory, &host_dir) != kDosOk) return kDosPathNotFound;
  DIR* d = opendir(host_dir.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno);

  std::vector<std::pair<std::string, DirEntry>> found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && (attributes & kAttrHidden) == 0) continue;
    if (!MatchesDosPattern(name, wildcard)) continue;
    struct stat st;
    std::string full = host_dir == "/" ? "/" + name : host_dir + "/" + name;
    if (stat(full.c_str(), &st) != 0) continue;  // vanished, or a dangling link
    if (S_ISDIR(st.st_mode)) {
      if ((attributes & kAttrDirectory) == 0) continue;
    } else if (!S_ISREG(st.st_mode)) {
      continue;  // devices, pipes and sockets are no files to list
    }
    found.emplace_back(Upper(name) + '\0' + name, MakeEntry(name, st));
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& item : found) search.matches.push_back(std::move(item.second));
  return FindNext(search, entry);
}

}  // namespace

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*" || pattern == "*.*") return true;
  auto [name_part, ext_part] = SplitName(name);
  auto [name_pattern, ext_pattern] = SplitName(pattern);
  return MatchPart(name_part, name_pattern) && MatchPart(ext_part, ext_pattern);
}

int FindFirst(DirSearch& search, DirEntry& entry, std::string_view pattern, int attributes) {
  search = DirSearch();
  size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1])) --cut;
  std::string_view directory = pattern.substr(0, cut);
  std::string_view wildcard = pattern.substr(cut);
  if (cut == 0 && pattern.size() >= 2 && pattern[1] == ':') {  // "C:*.ZIP"
    directory = pattern.substr(0, 2);
    wildcard = pattern.substr(2);
  }
  if (wildcard.empty()) return kDosNoMoreFiles;
  return SearchDirectory(search, entry, directory, wildcard, attributes);
}

int FindFirst(DirSearch& search, DirEntry& entry, std::string_view directory, std::string_view name,
              int attributes) {
  search = DirSearch();
  if (!IsPlainDosFileName(name)) return kDosNoMoreFiles;
  if (directory.empty()) directory = ".";
  return SearchDirectory(search, entry, directory, name, attributes);
}

int FindNext(DirSearch& search, DirEntry& entry) {
  if (search.next >= search.matches.size()) return kDosNoMoreFiles;
  entry = search.matches[search.next++];
  return kDosOk;
}

}  // namespace qelmo
