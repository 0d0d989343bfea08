// flsearch.qx: the BBS file areas the door offers. One record of 5 items
// per area (record syntax in record_reader.h):
//   path, name, security, flag, ratio free
// e.g. "C:\DL\UTIL","Utilities",10,"XX","N"
// flag: "XX" for none, else set letter and number ("A1"), any case;
// ratio free: exactly "Y" marks an area whose files do not count against
// the download ratio.
//
// The door's lists hold at most kMaxAreaEntries entries each (the tape
// directory counted with the accessible areas, so 200 of them when tape
// restore is on); further records are ignored, the first ones in file
// order kept.
#ifndef QELMO_COMMON_AREA_TABLE_H_
#define QELMO_COMMON_AREA_TABLE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

inline constexpr int kMaxAreaEntries = 201;

struct AreaRecord {
  std::string path;
  std::string name;
  int16_t security = 0;
  std::string flag;
  std::string ratio_free;
};

// An area the caller may use.
struct Area {
  std::string path;  // ends in "\"
  std::string name;
};

// The door's area lists for one user, each in file order; paths end in
// "\". `accessible`: the areas this user may use, what the area directory
// lists and the searches read. `tape_directory`: with tape restore on, the
// directory restored files land in, looked in after the areas (ListedPaths).
// `free_paths`: every area whose ratio-free item is "Y", whatever the
// user's access. `all_paths`: every area, trailing blanks removed before
// the "\", whatever the access.
struct AreaTable {
  std::vector<Area> accessible;
  std::optional<std::string> tape_directory;
  std::vector<std::string> free_paths;
  std::vector<std::string> all_paths;
};

// Where a download, a transfer log's bare name and the archive viewer look:
// each accessible area's path, then the tape directory when there is one.
std::vector<std::string> ListedPaths(const AreaTable& table);

// Every record of the file, in order. Errors as for the protocol table;
// status.line() is the record number.
Status ReadAreaRecords(std::string_view contents, std::vector<AreaRecord>* records);

// The file as the editor writes it: path and name without trailing blanks,
// flag and ratio free as they stand, text quoted, security as digits, CR LF
// after each line.
std::string WriteAreaRecords(const std::vector<AreaRecord>& records);

// False when the record's flag makes the file faulty: not "XX" (any case)
// and its second character not a digit 1-9 (an empty flag included).
bool AreaFlagValid(std::string_view flag);

// The access decision: user_security at least the area's security, and the
// area's flag (upper-cased) "XX" or held by the user. A valid flag with a
// set letter other than A-D or the number 9 is held by nobody.
bool AreaAccessible(const AreaRecord& record, int32_t user_security,
                    const std::array<std::string, 4>& user_flag_strings);

// Builds the door's lists for one user. `tape_directory` is used as it
// stands (the loaded configuration already ends it in "\"). *table is
// replaced; on error it is left empty.
Status LoadAreas(std::string_view contents, int32_t user_security,
                 const std::array<std::string, 4>& user_flag_strings, bool tape_enabled,
                 const std::string& tape_directory, AreaTable* table);

}  // namespace qelmo

#endif  // QELMO_COMMON_AREA_TABLE_H_
