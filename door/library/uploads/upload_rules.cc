/*
 * Settles which upload names are free and how a transfer's minutes are judged and credited. A
 * typed name is completed, then looked up in the area directories and in file.lst; the lookup for
 * a file that has arrived does the same but leaves that file itself out. The time functions chain:
 * minutes spent times a multiplier is the credit, which is added to the minutes left. Nothing is
 * kept between calls, but the file.lst lookup depends on the current directory.
 */
#include "door/library/uploads/upload_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>

#include "common/text_util.h"
#include "door/core/door_error.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/uploads/upload_names.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

namespace qelmo {

int UploadNameSlots(int batch_limit) {
  if (batch_limit < 1) return 1;
  return batch_limit > kMaxUploadNames ? kMaxUploadNames : batch_limit;
}

std::string UploadNameWithExtension(std::string_view typed, std::string_view archive_extension) {
  std::string name = UpperCased(typed);
  // A dot anywhere counts as an extension, so "readme." stays "README." while "game" with "zip"
  // becomes "GAME.ZIP".
  if (name.find('.') == std::string::npos) name += "." + UpperCased(archive_extension);
  return name;
}

std::string TypedUploadNameProblem(std::string_view name, std::string_view config_file_name) {
  return StoredNameProblem(name, config_file_name);
}

namespace {

constexpr char kKnownNamesList[] = "file.lst";

// True when "file.lst" in the current directory lists `name`.
bool KnownNameListed(std::string_view name) {
  if (PathMissing(kKnownNamesList)) return false;
  FilesBbsReader reader;
  const Status opened = reader.Open(kKnownNamesList);
  if (opened.dos_code() == kDosFileNotFound) return false;  // gone meanwhile
  ThrowIfFailed(opened, "file.lst not read");
  const std::string wanted = UpperCased(name);
  std::string line;
  while (reader.Next(&line)) {
    if (line.empty()) continue;
    // The cut comes before the trim: "LONGNAME.ZIPX" is compared as "LONGNAME.ZIP", and a
    // description after the name column plays no part.
    if (UpperCased(Trim(std::string_view(line).substr(0, kListNameWidth))) == wanted) return true;
  }
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool UploadNameExists(const AreaTable& areas, std::string_view name) {
  for (const std::string& path : areas.all_paths) {
    DirSearch search;
    DirEntry entry;
    if (FindFirst(search, entry, path, name, 0).ok()) return true;
  }
  // Read last, so an unreadable file.lst throws only when no area holds the name.
  return KnownNameListed(name);
}

bool ReceivedNameExists(const AreaTable& areas, std::string_view name, const std::string& received_host_path) {
  struct stat self {};
  const bool have_self = lstat(received_host_path.c_str(), &self) == 0;
  for (const std::string& path : areas.all_paths) {
    std::string dir_host;
    if (!ResolveDosPath(path, &dir_host).ok()) continue;
    DirSearch search;
    DirEntry entry;
    for (Status rc = FindFirst(search, entry, path, name, 0); rc.ok(); rc = FindNext(search, entry)) {
      struct stat st {};
      const std::string host = JoinHost(dir_host, TrimRight(entry.name));
      // Identity goes by device and inode, not by name, and the search continues past the file
      // itself, so a twin differing only in case is still found. When the received file cannot be
      // examined, every match counts as a duplicate.
      if (have_self && lstat(host.c_str(), &st) == 0 && SameFile(st, self)) continue;
      return true;
    }
  }
  return KnownNameListed(name);
}

int32_t UploadMinutesSpent(int32_t minutes_before, int32_t minutes_after) {
  // The clock counts down: 47 before and 41 after are 6 minutes spent.
  const int64_t spent = int64_t{minutes_before} - minutes_after;
  return spent < 0 ? 0 : static_cast<int32_t>(spent);
}

int32_t UploadTimeCredit(int32_t minutes_spent, int multiplier) {
  // The product of two 32-bit values fits in 64 bits, so it can be clamped instead of wrapping.
  const int64_t credit = int64_t{minutes_spent} * multiplier;
  if (credit > INT32_MAX) return INT32_MAX;
  if (credit < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(credit);
}

double ExpectedUploadMinutes(int64_t total_bytes, int32_t baud_rate, float efficiency) {
  int64_t per_second = baud_rate / 12;
  if (per_second < 1) per_second = 1;
  // Both divisions drop their remainder before efficiency applies: 23900 bytes at 2400 baud are
  // 119 seconds, hence 1 minute.
  const double expected = static_cast<double>((total_bytes / per_second) / 60) * efficiency;
  return expected == 0.0 ? 1.0 : expected;
}

int32_t CreditedMinutes(int32_t minutes_left_now, int32_t time_credit) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{minutes_left_now} + time_credit, INT32_MIN, INT32_MAX));
}

}  // namespace qelmo
