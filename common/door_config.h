// The door's configuration file ("Qelmo.cnf" unless named on the command
// line): 25 text lines, one setting per line, the line's position being its
// meaning. No quoting and no comments: a whole trimmed line is the value.
//
// Reading: lines end in CR LF, LF or a lone CR; each line is trimmed of
// blanks; lines after the 25th are ignored. Kinds of setting:
// - text: the trimmed line as it stands (NUL and other bytes included);
// - path: text with a "\" appended unless it already ends in one;
// - integer: the line's leading decimal number (sign, digits, fraction
//   rounded half to even); no number counts 0; beyond -32768..32767 fails;
// - switch: compared exactly with one upper-case letter (helpers below);
// - flag: set letter A-D (upper case only) and number 1-8, e.g. "A1";
//   "XX" or "" means no flag is configured; anything else is a flag that
//   nobody holds;
// - time: hh:mm; a value whose first five characters are not a valid
//   24-hour hh:mm counts as 00:00.
// A line longer than kMaxConfigLineLength bytes is an error (the old door's
// strings held at most 32767 characters).
//
// Writing: the 25 values trimmed, each followed by CR LF, nothing quoted.
#ifndef QELMO_COMMON_DOOR_CONFIG_H_
#define QELMO_COMMON_DOOR_CONFIG_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

inline constexpr int kDoorConfigLineCount = 25;
inline constexpr std::size_t kMaxConfigLineLength = 32767;

struct DoorConfig {
  // The 25 settings, in file order (line 1 first).
  std::string bbs_path;                  // path
  std::string bbs_name;                  // text, unused by the door
  std::string upload_path;               // path
  std::string bbs_log_file;              // text
  std::string archive_viewer_command;    // text; "" = no viewer
  std::string ratio_exempt_flag;         // flag
  int16_t ratio_k_per_k = 0;             // integer
  int16_t downloads_before_ratio_check = 0;  // integer
  std::string download_flag;             // flag
  std::string virus_scan;                // switch, on unless "D"
  std::string archive_extension;         // text
  std::string hot_keys;                  // switch
  int16_t upload_credit_multiplier = 0;  // integer
  int16_t minimum_baud = 0;              // integer
  std::string download_hours_start;      // time, text as written
  std::string download_hours_end;        // time, text as written
  std::string logoff_enabled;            // switch
  std::string tape_command;              // text; "F$" = file to restore
  std::string tape_enabled;              // switch
  std::string tape_directory;            // path
  int16_t areas_per_line = 0;            // integer
  std::string upload_flag;               // flag
  std::string private_uploads;           // switch
  int16_t node_number = 0;               // integer
  std::string private_upload_dir;        // path

  // Derived by ReadDoorConfig.
  std::string bbs_drive;     // first two characters of bbs_path ("C:")
  std::string bbs_dir;       // bbs_path without drive and final "\" ("\BBS")
  std::string upload_drive;
  std::string upload_dir;
  // Set 1-4 (A-D) and number 1-8 of each flag setting; 0 and 0 when the
  // setting is not a recognised flag ("XX", "", or malformed).
  int ratio_exempt_flag_set = 0;
  int ratio_exempt_flag_number = 0;
  int download_flag_set = 0;
  int download_flag_number = 0;
  int upload_flag_set = 0;
  int upload_flag_number = 0;
  int download_hours_start_hour = 0;
  int download_hours_start_minute = 0;
  int download_hours_end_hour = 0;
  int download_hours_end_minute = 0;
};

// Parses the file's contents into *config (replaced entirely). Errors:
// fewer than 25 lines, an integer line out of the 16-bit range, a bbs_path
// or upload_path shorter than 3 characters once the "\" is appended, a line
// over the length limit. status.line() names the offending line; on error
// *config is left default-constructed.
Status ReadDoorConfig(std::string_view contents, DoorConfig* config);

// The 25 lines as the editor writes them: values trimmed, CR LF after each.
std::string WriteDoorConfig(const DoorConfig& config);

// The 25 values of `config` as text, in file order (integers as digits).
std::array<std::string, kDoorConfigLineCount> DoorConfigLines(const DoorConfig& config);

// Writes 25 values trimmed, each followed by CR LF (the editor's save).
std::string WriteConfigLines(const std::array<std::string, kDoorConfigLineCount>& lines);

// The editor's load: the first lines of the file (at most 25), each read
// whole as the door reads it and trimmed of blanks, so a value holding a
// comma or quotes comes back as it was saved. A short file gives fewer
// lines; the editor keeps its defaults for the rest. No length limit is
// applied here (the editor shows what is there; the door refuses it).
std::vector<std::string> ReadConfigLines(std::string_view contents);

// One line of the file: what it holds and the value a new file starts with.
// The table below drives the reader, the writer, the defaults and the
// editor's form, so they cannot disagree about a line.
enum class ConfigKind { kText, kPath, kInteger, kSwitch, kFlag, kTime };

struct DoorConfigField {
  int line;  // 1-25
  ConfigKind kind;
  std::string DoorConfig::*text;  // every kind but kInteger
  int16_t DoorConfig::*number;    // kInteger
  std::string_view default_value; // as a new file holds it
};

// The 25 lines in file order.
extern const std::array<DoorConfigField, kDoorConfigLineCount> kDoorConfigFields;

// The value of `field` in `config` as the file holds it (integers as digits).
std::string ConfigFieldText(const DoorConfig& config, const DoorConfigField& field);

// A new file's values, as the editor shows them: paths without an appended
// "\" and no derived fields (ReadDoorConfig of WriteDoorConfig of it gives
// the loaded form).
DoorConfig DefaultDoorConfig();

// Switches.
bool VirusScanOn(const DoorConfig& config);        // not exactly "D"
bool HotKeysOn(const DoorConfig& config);          // exactly "E"
bool LogoffEnabled(const DoorConfig& config);      // exactly "E"
bool TapeEnabled(const DoorConfig& config);        // exactly "E"
bool PrivateUploadsOn(const DoorConfig& config);   // exactly "E"

// True for "" and "XX" (exact): the setting configures no flag.
bool NoFlagConfigured(std::string_view flag);

// Set (1-4) and number (1-8) of a flag written as "A1".."D8" (upper-case
// letter, exact); false, with both 0, for anything else.
bool ParseFlag(std::string_view flag, int* set, int* number);

// The user holds `flag` when character (number) of the user's string for
// its set is "X". A flag ParseFlag rejects ("XX" and "" included) is held by
// nobody; callers decide what "no flag configured" means for them.
bool UserHoldsFlag(const std::array<std::string, 4>& user_flag_strings, std::string_view flag);

}  // namespace qelmo

#endif  // QELMO_COMMON_DOOR_CONFIG_H_
