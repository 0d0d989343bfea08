// Directory search by DOS wildcard pattern, with the fixed entry record the
// door's listings and checks read.
//
// The pattern is a DOS or host path whose last component holds the
// wildcards ("C:\BBS\FILES\*.ZIP"); the directory part resolves through
// ResolveDosPath. Name and extension (split at the last dot; no dot means
// no extension) are matched separately and without regard to case: "*"
// fills the rest of its part, "?" matches one character or, at the end of a
// name, nothing. "*.*" and "*" match every name.
//
// Attribute mask 0 finds ordinary files only; kAttrDirectory adds
// directories, kAttrHidden adds the dot-files the host hides. Host names that
// do not fit 8.3 are found and never cut (the name field is then longer than
// 12). Matches come sorted by upper-cased name, so repeated runs agree.
// Results: ok when an entry was filled; an error carrying DOS code 18 (no
// more files) when nothing (more) matches, 3 when the directory is missing;
// the entry is then left as it was.
#ifndef QELMO_PLATFORM_FIND_FILE_H_
#define QELMO_PLATFORM_FIND_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

enum DosAttribute : uint16_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DirEntry {
  std::string name;       // blank-padded on the right to 12 characters
  std::string date_text;  // "mm/dd/yy", local time
  std::string time_text;  // "hh:mm", 24-hour
  int32_t size = 0;       // bytes (files beyond 2 GB read as the largest value)
  uint16_t attribute = 0;
  int16_t month = 0;
  int16_t day = 0;
  int16_t year = 0;  // two-digit year, as in date_text
  int16_t full_year = 0;  // the same year with its century
  int16_t hour = 0;
  int16_t minute = 0;
};

// The matches of one FindFirst, handed out by FindNext.
struct DirSearch {
  std::vector<DirEntry> matches;
  size_t next = 0;
};

Status FindFirst(DirSearch& search, DirEntry& entry, std::string_view pattern, int attributes);
Status FindNext(DirSearch& search, DirEntry& entry);

// FindFirst confined to one directory: `directory` is a DOS or host path of
// the directory itself (a trailing "\" is optional) and `name` a file name
// or wildcard pattern without any directory part. A name that is not plain
// (IsPlainDosFileName: "..\BBS\*", "C:*", "\ETC\*" and the like) finds
// nothing (18), so outside text can never list another directory.
Status FindFirst(DirSearch& search, DirEntry& entry, std::string_view directory, std::string_view name,
                 int attributes);

// What FindFirst(directory, wildcard, attributes) would find, unsorted (in
// the order the host reads the directory): ok, or the error FindFirst gives
// for the directory. For a caller that sorts or indexes the entries itself.
Status ListDirectory(std::string_view directory, std::string_view wildcard, int attributes,
                     std::vector<DirEntry>* entries);

// Whether FindFirst lists the host name `a` before `b`: upper-cased names
// in byte order, names equal but for case in plain byte order.
bool ListedBefore(std::string_view a, std::string_view b);

// One file name against one wildcard name (no directory part), by the rules
// above.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_FIND_FILE_H_
