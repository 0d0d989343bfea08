// flsearch.qx: the BBS file areas the door offers. One record of 5 items
// per area (record syntax in record_reader.h):
//   path, name, security, flag, ratio free
// e.g. "C:\DL\UTIL","Utilities",10,"XX","N"
// flag: "XX" for none, else set letter and number ("A1"), any case;
// ratio free: exactly "Y" marks an area whose files do not count against
// the download ratio.
//
// The door's lists hold at most kMaxAreaEntries entries each (the tape
// entry included, so 200 areas when tape restore is on); further records
// are ignored, the first ones in file order kept.
#ifndef QELMO_COMMON_AREA_TABLE_H_
#define QELMO_COMMON_AREA_TABLE_H_

#include <array>
#include <cstdint>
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

// The door's area lists. Entry i (1-based, file order) is element i - 1.
// area_path/area_name: the areas this user may use, entries 1..area_count;
// with tape restore on, entry area_count + 1 (element area_count) is the
// tape directory with an empty name, and listed_area_count = area_count + 1
// (else equal to area_count). free_area_path: every area whose ratio-free
// item is "Y". all_area_path: every area. Paths end in "\".
struct AreaTable {
  std::vector<std::string> area_path;
  std::vector<std::string> area_name;
  int area_count = 0;
  int listed_area_count = 0;
  std::vector<std::string> free_area_path;
  int free_area_count = 0;
  std::vector<std::string> all_area_path;
  int all_area_count = 0;
};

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
