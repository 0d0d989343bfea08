// The BBS drop file (doc/drop-file.md): read by OpenConsole and handed out
// through DropField. Three formats, each in its own reader:
//   DORINFOn.DEF / LOCAL.DEF  12 or 13 lines (this file);
//   DOOR32.SYS                11 lines, the caller's line on line 2
//                             (door32_sys.h);
//   DOOR.SYS                  52 lines, or the 31 of the GAP form
//                             (door_sys.h).
// Every reader fills the same DropFile: the DORINFO fields the console
// shows (status line, "Returning to"), and what a host writes beyond them
// (its counters, the handed-over line), each marked where the host gave
// nothing.
//
// DropField codes: 0 load; 1 first name; 2 last name; 3 city; 4 graphics; 5
// security text; 6 time allowed in seconds (signed-number text); 7 COM port
// text; 8 speed text; 9 sysop first name; 10 sysop last name; 11 BBS name;
// 12 comm_port (signed-number text). Any other code leaves the text unchanged.
#ifndef QELMO_DOOR_DROP_FILES_DROP_FILE_H_
#define QELMO_DOOR_DROP_FILES_DROP_FILE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelmo {

enum class DropFormat { kDorinfo, kDoor32, kDoorSys };

// The host that wrote the file, where its own quirks show it (a DOOR32.SYS
// line 4, a DOOR.SYS line only that host writes so); kUnknown otherwise,
// and every field is then taken at face value.
enum class DropHost { kUnknown, kSynchronet, kEnigma, kWwiv, kMaximus, kMbse };

// "DOOR32.SYS", "DOOR.SYS", "DORINFO"; "Synchronet", "ENiGMA", "WWIV",
// "Maximus NG", "MBSE", "" (unknown): for messages and logs.
const char* DropFormatName(DropFormat format);
const char* DropHostName(DropHost host);

// The caller's transfer figures as the host handed them over: nullopt where
// the host gives none, or writes a value it never fills (WWIV's zeros,
// ENiGMA's and Maximus NG's fixed figures), so that "not given" is never
// taken for zero.
struct HostCounts {
  std::optional<int32_t> uploads;
  std::optional<int32_t> downloads;
  std::optional<int32_t> upload_k;
  std::optional<int32_t> download_k;
  std::optional<int32_t> k_today;        // K downloaded today
  std::optional<int32_t> daily_limit_k;  // K allowed per day
  // The daily figure is what is still allowed (Synchronet's credits, already
  // less what was taken today), not a limit to subtract k_today from.
  bool daily_limit_is_remaining = false;
};

// DOOR32.SYS lines 1 and 2: the comm type (0 local, 1 serial, 2 telnet) and
// the handle (-1 standard input and output, else a descriptor the door
// inherits, or a port number under type 1).
struct HandedLine {
  int comm_type = 0;
  int64_t handle = 0;
};

struct DropFile {
  std::string bbs_name;           // line 1
  std::string sysop_first_name;   // line 2
  std::string sysop_last_name;    // line 3
  std::string com_port_text;      // line 4
  std::string speed_text;         // line 5
  std::string line6;              // line 6, not kept by the door otherwise
  std::string first_name;         // line 7, ProperCase
  std::string last_name;          // line 8, ProperCase
  std::string city;               // line 9
  std::string graphics;           // line 10
  std::string security_text;      // line 11, first item
  int32_t time_allowed = 0;       // line 12 * 60
  int comm_port = -1;             // COM digit - 1; -1 local mode
  bool loaded = false;

  // What the formats beyond DORINFO add (DORINFO leaves the defaults, except
  // for the line speed and the host).
  DropFormat format = DropFormat::kDorinfo;
  DropHost host = DropHost::kUnknown;
  // The caller's name as the door shows and logs it, for DOOR32.SYS and
  // DOOR.SYS (DORINFO builds it from the first and last names).
  std::string user_name;
  std::string real_name;                 // DOOR32.SYS line 6
  std::string alias;                     // DOOR32.SYS line 7, DOOR.SYS line 36
  std::optional<int32_t> user_number;    // DOOR32.SYS line 5, DOOR.SYS line 26
  std::optional<int32_t> baud;           // the line speed the host names; 0 local
  std::string last_call_date;            // mm-dd-yy where the host gives a true one
  HostCounts counts;
  // Flag sets A-D, one byte each, where the host gives flags (Synchronet's
  // DOOR.SYS line 23); nullopt otherwise.
  std::optional<std::array<uint8_t, 4>> flags;
  std::optional<HandedLine> handed_line;  // DOOR32.SYS
};

enum class DropFileStatus { kOk, kNotFound, kBadContents };

// Why a drop file was refused: the 1-based line and what was expected
// there, e.g. {20, "GR, NG or 7E"}; line 0 for the file as a whole.
struct DropProblem {
  int line = 0;
  std::string expected;
  std::string found;  // the line as read (printable, cut short), "" when missing
};

// "DOOR.SYS line 20: expected GR, NG or 7E, found \"XX\"" and the like.
std::string DescribeDropProblem(std::string_view file_name, const DropProblem& problem);

// Parses the text of a DORINFO drop file. kBadContents for fewer than 12
// lines or a non-numeric line 12. Lines 13 on are not read.
DropFileStatus ParseDropFile(std::string_view contents, DropFile* drop, DropProblem* problem = nullptr);

// The format of a file: by its name (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF,
// LOCAL.DEF, in any case), else by its contents (a DOOR32.SYS opens with a
// comm type and a handle, a DOOR.SYS with "COMn:"), else DORINFO.
DropFormat DropFormatOf(std::string_view file_name, std::string_view contents);

// Parses `contents` in `format`.
DropFileStatus ParseDropFileAs(DropFormat format, std::string_view contents, DropFile* drop,
                               DropProblem* problem = nullptr);

// Reads and parses the file at `host_path` in `format` (a missing or
// unreadable file is kNotFound).
DropFileStatus LoadDropFileAt(const std::string& host_path, DropFormat format, DropFile* drop,
                              DropProblem* problem = nullptr);

// Looks for "dorinfo<node_text>.def", then "local.def" (case-insensitive) in
// the current directory and parses the first found. `found_name` receives the
// name opened.
DropFileStatus LoadDropFile(std::string_view node_text, DropFile* drop, std::string* found_name = nullptr);

// Codes 1-12 as in the header comment; other codes leave `text` unchanged.
void DropField(const DropFile& drop, int code, std::string& text);

}  // namespace qelmo

#endif  // QELMO_DOOR_DROP_FILES_DROP_FILE_H_
