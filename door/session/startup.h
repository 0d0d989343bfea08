// Start-up: the configuration, the drop file's two rewrites, the console,
// DSZLOG, the user record, the two tables, the banner and the minimum-baud
// check, in that order. Each phase has its own message naming the file at
// fault; a failure in a phase shows that message and ends the door
// (StartUpErrorEnding, error_handler.h, which also says where the sysop
// finds the reason when nobody watched). From the log date on, the general
// error handler is in charge, so that part runs as the first place of
// RunDoor (FinishStartUp).
#ifndef QELMO_DOOR_SESSION_STARTUP_H_
#define QELMO_DOOR_SESSION_STARTUP_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "door/core/navigation.h"
#include "platform/clock.h"

namespace qelmo {

struct Door;

inline constexpr const char* kConfigPhaseMessage = "Door.cfg error...Check your setup!";
inline constexpr const char* kDropFilePhaseMessage = "Error in DORINFO1.DEF, or file not found!";
inline constexpr const char* kExitInfoPhaseMessage = "Error in EXITINFO.BBS, or file not found!";
inline constexpr const char* kProtocolPhaseMessage = "Error in PROTOCOL.QX! Check your config files!";
inline constexpr const char* kAreaPhaseMessage = "Error in FLSEARCH.QX! Check your Configuration!!";
inline constexpr const char* kDszlogMessage = "DSZLOG Enviromental Variable not set! Read the DOCS!";
// The banner's own lines.
inline constexpr const char* kWelcomeLine = "Welcome to The File QELMO door";

struct StartUpInputs {
  std::vector<std::string> arguments;  // after the program name; the first names the configuration
  std::string dszlog;                  // DSZLOG's value, "" when unset
  // The drop file the host wrote, as --drop-file or QELMO_DROP_FILE names
  // it (drop_location.h); "" when neither does.
  std::string drop_file;
  std::string database;  // QELMO_DATABASE's value, "" when unset (door_database.h)
  std::string daily_k;   // QELMO_DAILY_K's value, "" when unset
};

// The sysop's daily allowance where the host gives none: K per day, for
// callers whose host names no daily limit.
inline constexpr char kDailyKVariable[] = "QELMO_DAILY_K";

// QELMO_DAILY_K's value: nullopt for "" or blanks (unset: no daily limit),
// else a whole number of K from 0 to 2147483647, blanks around it allowed;
// an error names the setting and what it must hold.
Result<std::optional<int32_t>> ParseDailyK(std::string_view value);

// mm-dd-yy.
std::string TodayDate(const WallTime& t);

// "--------" with "X" at character b + 1 for each bit b set in `flag_byte`.
std::string FlagStringOf(uint8_t flag_byte);

// Whether the flags hold flag `number` (1-8) of set `set` (1-4); false for a
// set or number outside those ranges.
bool HoldsFlag(const std::array<std::string, 4>& flag_strings, int set, int number);

// Kilobytes still allowed today: the record's daily limit, less what was
// downloaded today when the last call was today.
int32_t DailyAllowance(int16_t daily_limit, int16_t k_today, const std::string& previous_call_date,
                       const std::string& today_date);

// Start-up up to the area table. Ends the door (DoorEnded, exit code
// kExitStartUpFailure) on failure, reported by ReportStartUpFailure; a
// configuration file that cannot be opened ends it before the console.
Next RunStartUp(Door& d, const StartUpInputs& inputs);

// The log date, the banner and the minimum-baud check; next the colour
// set-up, or the return to the BBS for a caller below the minimum rate.
Next FinishStartUp(Door& d);

}  // namespace qelmo

#endif  // QELMO_DOOR_SESSION_STARTUP_H_
