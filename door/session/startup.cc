#include "door/session/startup.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "common/program_options.h"
#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/console_wait.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/open_console.h"
#include "door/console/session_clock.h"
#include "door/core/door.h"
#include "door/core/door_database.h"
#include "door/core/door_error.h"
#include "door/drop_files/door_sys.h"
#include "door/core/drop_file_rewrite.h"
#include "door/core/session_end.h"
#include "door/core/system_log.h"
#include "door/drop_files/door_sys.h"
#include "door/session/error_handler.h"
#include "door/session/menu_screens.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr int kStartDirectoryLimit = 64;

// Runs one phase; any failure in it shows the phase's message and ends the
// door. DoorEnded (the console ending the door itself) passes through.
template <typename Body>
void Phase(Door& d, const char* message, bool local_only, Body&& body) {
  try {
    body();
  } catch (const DoorError& e) {
    StartUpErrorEnding(d, message, local_only,
                       std::string(e.what()) + ", error code " + std::to_string(Number(e.code())));
  } catch (const std::exception& e) {
    StartUpErrorEnding(d, message, local_only, e.what());
  }
}

// What start-up keeps of the caller from the drop file.
CallerFacts CallerFactsOf(const DropFile& drop, const std::string& name) {
  CallerFacts f;
  f.format = drop.format;
  f.host = drop.host;
  f.user_number = drop.user_number;
  f.name = name;
  f.real_name = drop.real_name;
  f.alias = drop.alias;
  f.given = drop.counts;
  return f;
}

// A DOOR.SYS's lines 29 and 30 as they stand, for the write-back to add to.
void ReadDoorSysBases(Door& d) {
  std::string contents;
  if (!ReadWholeFile(d.session.drop_location.host_path, &contents, nullptr, kSmallFileLimit).ok()) return;
  DoorSysLayout layout;
  if (!LayOutDoorSys(contents, &layout)) return;
  const auto number = [&](int line) -> std::optional<int64_t> {
    if (line > static_cast<int>(layout.lines.size())) return std::nullopt;
    const auto& [begin, end] = layout.lines[static_cast<size_t>(line - 1)];
    const std::string text = Trim(std::string_view(contents).substr(begin, end - begin));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) {
      return std::nullopt;
    }
    return std::stoll(text);
  };
  d.session.caller.door_sys_downloads = number(29);
  // MBSE puts its daily limit on line 30: raising it would raise the limit.
  if (d.session.caller.host != DropHost::kMbse) d.session.caller.door_sys_k_today = number(30);
}

// A line for the system log during start-up, before the log date is set;
// a log that cannot be written is no reason to stop here.
void LogStartUpNote(Door& d, const std::string& message) {
  d.session.log_date = LogDate(d.console.clock->Now());
  try {
    WriteSystemLog(d, message);
  } catch (const std::exception&) {
  }
}

// Why the user record could not be read, for the sysop: the host path and
// the system's words, or the length that says which program fits.
std::string DescribeRecordTrouble(const Door& d, const std::string& name, RunTimeCode rc, size_t length) {
  if (rc == kErrInputPastEnd) {
    std::string text = name + " holds " + std::to_string(length) + " bytes, fewer than the " +
                       std::to_string(d.session.user_record.length) + " of a " +
                       (d.session.bbs_kind == BbsKind::kQuickBbs ? "QuickBBS" : "Remote Access") + " record";
    if (d.session.bbs_kind == BbsKind::kRemoteAccess && length >= static_cast<size_t>(kExitInfoLengthQuickBbs)) {
      text += ": a QuickBBS record, run qelmoq";
    }
    return text;
  }
  std::string problem = DescribePathProblem(name, false);
  if (problem.empty()) problem = DescribePathProblem(name, true);
  return problem.empty() ? name : name + ": " + problem;
}

// A table file in the door's current directory.
std::string ReadTable(const char* name) {
  std::string contents;
  ThrowIfFailed(ReadWholeFile(HostPath(name), &contents, nullptr, kSmallFileLimit), name);
  return contents;
}

}  // namespace

std::string TodayDate(const WallTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", t.month % 100, t.day % 100, t.year % 100);
  return buffer;
}

std::string FlagStringOf(uint8_t flag_byte) {
  std::string flags = "--------";
  for (int bit = 0; bit < 8; ++bit) {
    if ((flag_byte >> bit) & 1) flags[static_cast<size_t>(bit)] = 'X';
  }
  return flags;
}

bool HoldsFlag(const std::array<std::string, 4>& flag_strings, int set, int number) {
  if (set < 1 || set > 4 || number < 1 || number > 8) return false;
  const std::string& flags = flag_strings[static_cast<size_t>(set - 1)];
  return flags.size() >= static_cast<size_t>(number) && flags[static_cast<size_t>(number - 1)] == 'X';
}

Result<std::optional<int32_t>> ParseDailyK(std::string_view value) {
  const std::string text = Trim(value);
  if (text.empty()) return std::optional<int32_t>();
  if (text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoll(text) > INT32_MAX) {
    return Status::Error(std::string(kDailyKVariable) + "=" + std::string(value) +
                         ": expected the K a caller may download per day, a whole number from 0 to 2147483647 "
                         "(unset: no daily limit)");
  }
  return std::optional<int32_t>(static_cast<int32_t>(std::stoll(text)));
}

int32_t DailyAllowance(int16_t daily_limit, int16_t k_today, const std::string& previous_call_date,
                       const std::string& today_date) {
  int32_t left = daily_limit;
  if (previous_call_date == today_date) left -= k_today;
  return left;
}

Next RunStartUp(Door& d, const StartUpInputs& inputs) {
  Console& c = d.console;
  SessionState& s = d.session;
  DoorConfig& config = d.config;

  // The configuration file: the first argument, or Qelmo.cnf.
  s.config_file_name = inputs.arguments.empty() ? std::string("Qelmo.cnf") : inputs.arguments[0];
  std::string config_text;
  if (const Status rc = ReadWholeFile(HostPath(s.config_file_name), &config_text, nullptr, kSmallFileLimit);
      !rc.ok()) {
    const std::string reason = "cannot open the configuration file " + s.config_file_name + " (DOS error " +
                               std::to_string(Number(rc.dos_code())) + ": " +
                               DescribePathProblem(s.config_file_name, false) + ")";
    ReportStartUpFailure(d, reason);
    throw DoorEnded{kExitStartUpFailure, reason};
  }
  // Until OpenConsole reads the caller's time, the console's time check must
  // not end the door while the configuration message waits for Enter.
  c.state.time_allowed = 3600;
  StartClock(c);

  // The configuration, the drop file's first rewrite and the console;
  // reported on the local screen only.
  std::optional<int32_t> daily_k_setting;
  Phase(d, kConfigPhaseMessage, true, [&] {
    const Status status = ReadDoorConfig(config_text, &config);
    if (!status.ok()) throw DoorError(kErrInputPastEnd, status.reason());
    Result<std::optional<int32_t>> daily_k = ParseDailyK(inputs.daily_k);
    if (!daily_k.ok()) throw DoorError(kErrIllegalFunctionCall, daily_k.status().reason());
    daily_k_setting = *daily_k;
    // The drop file the host wrote, and the user record beside it.
    Result<DropLocation> where = LocateDropFile(config, inputs.drop_file);
    if (!where.ok()) ThrowIfFailed(where.status(), where.status().reason());
    d.session.drop_location = where.value();
    d.session.user_record.path = d.session.drop_location.user_record_path;
    const RunTimeCode rewritten = RewriteDropFileAt(d.session.drop_location, false, 0, &s.user_security);
    if (rewritten != kErrNone) throw DoorError(rewritten, DescribeDropFileTrouble(d.session.drop_location, rewritten));
    c.drop_path = d.session.drop_location.host_path;
    c.drop_format = d.session.drop_location.format;
    c.drop_name = d.session.drop_location.name;
    try {
      OpenConsole(c, config.node_number);
    } catch (const DoorEnded& ended) {
      // No drop file where the console looks, or no line: already shown.
      if (ended.exit_code == kExitStartUpFailure) ReportStartUpFailure(d, ended.reason);
      throw;
    }
    if (config.node_number == 0) config.node_number = 1;
    SetInactivityLimit(c, 4);
    DropField(c.drop, 4, s.graphics_mode);
    DropField(c.drop, 7, s.com_port_name);
    if (c.drop.format == DropFormat::kDorinfo) {
      std::string first;
      std::string last;
      DropField(c.drop, 1, first);
      DropField(c.drop, 2, last);
      s.user_full_name = first + " " + last;
    } else {
      s.user_full_name = c.drop.user_name;  // as the host wrote it
    }
    s.crlf = "\r\n";
    const Result<std::string> start_directory = WorkingDir("");
    s.start_directory = start_directory.ok() ? *start_directory : std::string();
    if (s.start_directory.size() > kStartDirectoryLimit) s.start_directory.resize(kStartDirectoryLimit);
    s.fossil_port = 0;
    if (s.com_port_name.size() >= 4 && s.com_port_name[3] >= '1' && s.com_port_name[3] <= '9') {
      s.fossil_port = static_cast<int16_t>(s.com_port_name[3] - '1');
    }
    d.session.caller = CallerFactsOf(c.drop, s.user_full_name);
    if (d.session.drop_location.format == DropFormat::kDoorSys) ReadDoorSysBases(d);
    // The serial port nobody named: the sysop finds which one in the log.
    if (c.line_is_default_device && c.link) {
      LogStartUpNote(d, "  Line " + s.com_port_name + ": " + c.line_described);
    }
  });
  if (inputs.dszlog.empty()) StartUpErrorEnding(d, s.crlf + kDszlogMessage, false);
  s.dszlog_path = inputs.dszlog;
  s.sysop_chat_key = kKeyF10;
  if (const std::string problem = DescribePathProblem(s.dszlog_path, true); !problem.empty()) {
    // The drivers cannot report there: no transfer would be counted.
    ReportStartUpWarning(d, "DSZLOG=" + s.dszlog_path + " cannot be written: " + problem);
  }

  // The drop file rewritten with the minutes left.
  Phase(d, kDropFilePhaseMessage, false, [&] {
    s.minutes_left = MinutesLeft(c);
    HandOnMinutes(d, s.minutes_left, nullptr);
  });

  // The user record: the daily limit and the line speed.
  bool synchronet_record = false;
  Phase(d, kExitInfoPhaseMessage, false, [&] {
    if (!d.session.user_record.present()) {
      // The line speed the drop file names; no record, no daily limit in it.
      s.baud_rate = c.drop.baud.value_or(0);
      if (s.baud_rate <= 0) s.baud_rate = 2400;
      return;
    }
    const std::string& record_name = d.session.user_record.path;
    size_t file_length = 0;
    const RunTimeCode rc = ReadExitInfoAt(record_name, d.session.user_record.length, &d.session.user_record.record, &file_length);
    if (rc != kErrNone) throw DoorError(rc, DescribeRecordTrouble(d, record_name, rc, file_length));
    if (d.session.bbs_kind == BbsKind::kQuickBbs && file_length == static_cast<size_t>(kExitInfoLengthRemoteAccess)) {
      throw DoorError(kErrBadRecordNumber, record_name + " holds 1307 bytes, a Remote Access record: run qelmo-ra");
    }
    synchronet_record =
        d.session.bbs_kind == BbsKind::kQuickBbs && file_length == static_cast<size_t>(kExitInfoLengthSynchronet);
    s.daily_k_left = GetExitField(d.session.user_record.record, ExitField16::kDailyDownloadLimit);
    s.baud_rate = static_cast<uint16_t>(GetExitField(d.session.user_record.record, ExitField16::kBaud));
    if (s.baud_rate == 0) s.baud_rate = 2400;
  });

  // The protocol table, the caller's flags and rights, the last-call date
  // and today's allowance.
  Phase(d, kProtocolPhaseMessage, false, [&] {
    const Status status = LoadProtocols(ReadTable("protocol.qx"), s.baud_rate, &d.library.protocols);
    if (!status.ok()) throw DoorError(kErrInputPastEnd, status.reason());

    for (int set = 0; set < 4; ++set) {
      // A host without a user record gives flags only in a Synchronet DOOR.SYS.
      const uint8_t byte = d.session.user_record.present() ? GetFlagByte(d.session.user_record.record, set)
                           : c.drop.flags    ? (*c.drop.flags)[static_cast<size_t>(set)]
                                             : 0;
      s.user_flag_strings[static_cast<size_t>(set)] = FlagStringOf(byte);
    }
    s.ratio_exempt = !NoFlagConfigured(config.ratio_exempt_flag) &&
                     HoldsFlag(s.user_flag_strings, config.ratio_exempt_flag_set, config.ratio_exempt_flag_number);
    s.download_allowed = NoFlagConfigured(config.download_flag) ||
                         HoldsFlag(s.user_flag_strings, config.download_flag_set, config.download_flag_number);
    s.upload_allowed = NoFlagConfigured(config.upload_flag) ||
                       HoldsFlag(s.user_flag_strings, config.upload_flag_set, config.upload_flag_number);
    s.ignore_download_hours = d.session.user_record.present() && (GetAttribute(d.session.user_record.record) & 0x20) != 0;

    s.today_date = TodayDate(c.clock->Now());
    if (d.session.user_record.present()) {
      EditUserRecord(d.session.user_record, [&](ExitInfoRecord& record) {
        s.previous_call_date = GetLastCallDate(record);
        SetLastCallDate(record, s.today_date);
      });
      if (synchronet_record) {
        // Synchronet never fills the daily limit: what it allows is the
        // caller's credit, already less what was spent.
        s.daily_k_left = GetExitCreditK(d.session.user_record.record);
      } else {
        s.daily_k_left = DailyAllowance(GetExitField(d.session.user_record.record, ExitField16::kDailyDownloadLimit),
                                        GetExitField(d.session.user_record.record, ExitField16::kKToday), s.previous_call_date,
                                        s.today_date);
      }
    } else {
      s.previous_call_date = c.drop.last_call_date;
      // What the host does not count, the door's own ledger does.
      const std::string trouble = StartLedger(s, DoorDatabasePath(config, inputs.database.c_str()), c.clock->Now());
      if (!trouble.empty()) ReportStartUpWarning(d, trouble);
      // The host's daily limit, else the sysop's setting, less what was
      // taken today (not from Synchronet's credit, which already is).
      const HostCounts& given = d.session.caller.given;
      std::optional<int64_t> limit;
      int64_t taken = KTodayAtStartUp(s);
      if (given.daily_limit_k) {
        limit = *given.daily_limit_k;
        if (given.daily_limit_is_remaining) taken = 0;
      } else if (daily_k_setting) {
        limit = *daily_k_setting;
      }
      s.daily_limit_known = limit.has_value();
      s.daily_k_left = limit ? static_cast<int32_t>(std::clamp<int64_t>(*limit - taken, INT32_MIN, INT32_MAX)) : 0;
      if (CountsUnknown(s)) {
        // Counts that cannot be read cannot be checked: nothing that counts
        // is sent until the sysop mends the database.
        s.daily_limit_known = true;
        s.daily_k_left = 0;
      }
    }
    DeleteFile(s.dszlog_path);  // a stale transfer log would be read as this call's
  });

  // The area table.
  Phase(d, kAreaPhaseMessage, false, [&] {
    const Status status = LoadAreas(ReadTable("flsearch.qx"), s.user_security, s.user_flag_strings,
                                    TapeEnabled(config), config.tape_directory, &d.library.areas);
    if (!status.ok()) throw DoorError(kErrInputPastEnd, status.reason());
  });
  return {Place::kFinishStartUp, ""};
}

Next FinishStartUp(Door& d) {
  Console& c = d.console;
  SessionState& s = d.session;
  s.log_date = LogDate(c.clock->Now());
  // The banner.
  ClearScreen(c);
  const std::string bright_cyan = GraphicsOn(d.session) ? "\x1b[0;1;36m" : "";
  Print(c, bright_cyan + kWelcomeLine + s.crlf + kCreditLine + s.crlf + std::string(BbsKindName(d.session.bbs_kind)) +
               " Version " + std::string(QelmoRelease()) + s.crlf);
  PauseTicks(c, 55);  // three seconds
  // The minimum-baud check; a ratio-exempt caller always passes.
  if (s.ratio_exempt || s.baud_rate >= d.config.minimum_baud) return {Place::kColourSetup, ""};
  // The colour set is still empty here: it is filled by the colour set-up,
  // which a refused caller never reaches.
  Print(c, s.crlf + d.session.colours.bright_red + "Sorry, minimum baud rate for transfers is" +
               NumberText(d.config.minimum_baud) + " baud");
  NewLines(c, 1);
  HitEnter(c);
  ReturnToBbs(d);
}

}  // namespace qelmo
