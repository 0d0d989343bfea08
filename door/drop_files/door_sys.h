// DOOR.SYS, as today's BBS hosts write it: the 52-line form, or the
// 31-line GAP form (Maximus NG; Synchronet's GAP type adds 21 empty lines),
// LF or CR LF ends, a trailing Ctrl-Z allowed (MBSE).
//
// Lines read: 1 "COMn:" (COM0: local; WWIV leaves out the colon), 2 line
// speed, 10 the caller's name (shown and logged as written), 11 city,
// 15 security level, 17 last call date, 18 seconds left, 19 minutes left,
// 20 graphics (GR ANSI; NG or 7E plain), 23 flags (Synchronet), 26 user
// number, 28 uploads, 29 downloads, 30 K downloaded today, 31 daily K limit,
// 36 alias, 48 K uploaded, 49 K downloaded.
//
// Line 14 (the password) may hold any bytes: Maximus NG writes a binary
// hash there that can contain CR or LF. So only lines 1-13 are taken as
// they come; the lines after 14 are found by trying 0, 1, 2, ... extra
// line ends inside line 14 until line 15 is a number and line 20 is GR, NG
// or 7E, the two lines every host fills the same way.
//
// Hosts, known by lines only they write so, and what each one's figures
// mean (a figure a host never fills is not given, never zero):
//   Synchronet  line 23 is 26 flag letters or blanks (A-Z in place): flags
//               A-H are set A, I-P set B, and so on; line 31 is the
//               caller's credit left in K (taken as what may still be
//               downloaded today); line 47 is posts, not downloads.
//   ENiGMA      line 14 "NOPE" and line 12 "123-456-7890": lines 28-31
//               are fixed, not the caller's; line 17 is today.
//   WWIV        line 1 "COMn" without the colon and line 14 "X": lines 30
//               and 31 are always 0.
//   MBSE        line 37 "none": line 30 holds the daily limit, not the K
//               downloaded today.
//   Maximus NG  31 lines and line 5 "N": lines 28-31 are fixed; 17 too.
// Any other DOOR.SYS is taken at face value.
//
// Time: line 18 (seconds) when it is a number below 32767 (Synchronet caps
// it there), else line 19 (minutes).
#ifndef QELMO_DOOR_DROP_FILES_DOOR_SYS_H_
#define QELMO_DOOR_DROP_FILES_DOOR_SYS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/drop_files/drop_file.h"

namespace qelmo {

// Where each line of a DOOR.SYS lies in the file: lines[i] is line i + 1 as
// [begin, end) byte offsets without its line end (line 14 with any line
// ends inside it).
struct DoorSysLayout {
  std::vector<std::pair<size_t, size_t>> lines;
  std::string line_end;  // "\r\n" or "\n" (or "\r" for a file without LF)
};

// Finds the lines as described above. False with `problem` for a file of
// fewer than 20 lines, a line 1 that is not "COMn:", or no line 20 that is
// GR, NG or 7E (with line 15 a number) within 16 extra line ends of line 14.
bool LayOutDoorSys(std::string_view contents, DoorSysLayout* layout, DropProblem* problem = nullptr);

// kBadContents with `problem` for the layout's failures, or a line 15, 18
// and 19 that are no whole numbers.
DropFileStatus ParseDoorSys(std::string_view contents, DropFile* drop, DropProblem* problem = nullptr);

// `contents` with the given lines (1-based numbers present in `layout`)
// replaced by the texts, every other byte as it was: line ends, the lines
// after the last one, a trailing Ctrl-Z.
std::string ReplaceDoorSysLines(std::string_view contents, const DoorSysLayout& layout,
                                const std::vector<std::pair<int, std::string>>& replacements);

}  // namespace qelmo

#endif  // QELMO_DOOR_DROP_FILES_DOOR_SYS_H_
