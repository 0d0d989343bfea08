#include "door/session/startup.h"

#include <cstdio>
#include <exception>

#include "common/text_util.h"
#include "door/console/door_exit.h"
#include "door/core/drop_file_rewrite.h"
#include "door/core/session_end.h"
#include "door/core/system_log.h"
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

void Check(RunTimeCode code, const std::string& what) {
  if (code != kErrNone) throw DoorError(code, what);
}

// A file helper's DOS code is reported in the run-time code space.
void Check(DosCode code, const std::string& what) { Check(RuntimeErrorFromDosError(code), what); }

// The drop file the rewrite looks for, as the sysop would name it.
std::string DropFileName(const DoorConfig& config) {
  return config.bbs_path + "DORINFO" + std::to_string(config.node_number) + ".DEF";
}

// A table file in the door's current directory.
std::string ReadTable(const char* name) {
  std::string contents;
  Check(ReadWholeFile(HostPath(name), &contents, nullptr, kSmallFileLimit), name);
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
  if (const DosCode rc = ReadWholeFile(HostPath(s.config_file_name), &config_text, nullptr, kSmallFileLimit);
      rc != kDosOk) {
    const std::string reason =
        "cannot open the configuration file " + s.config_file_name + " (DOS error " + std::to_string(Number(rc)) + ")";
    ReportStartUpFailure(d, reason);
    throw DoorEnded{kExitStartUpFailure, reason};
  }
  // Until OpenConsole reads the caller's time, the console's time check must
  // not end the door while the configuration message waits for Enter.
  c.state.time_allowed = 3600;
  StartClock(c);

  // The configuration, the drop file's first rewrite and the console;
  // reported on the local screen only.
  Phase(d, kConfigPhaseMessage, true, [&] {
    const Status status = ReadDoorConfig(config_text, &config);
    if (!status.ok()) throw DoorError(kErrInputPastEnd, status.reason());
    Check(RewriteDropFile(config.bbs_path, config.node_number, false, 0, &s.user_security),
          DropFileName(config));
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
    std::string first;
    std::string last;
    DropField(c.drop, 1, first);
    DropField(c.drop, 2, last);
    s.user_full_name = first + " " + last;
    s.crlf = "\r\n";
    int length = 0;
    DosCode error = kDosOk;
    WorkingDir("", s.start_directory, length, error);
    if (s.start_directory.size() > kStartDirectoryLimit) s.start_directory.resize(kStartDirectoryLimit);
    s.fossil_port = 0;
    if (s.com_port_name.size() >= 4 && s.com_port_name[3] >= '1' && s.com_port_name[3] <= '9') {
      s.fossil_port = static_cast<int16_t>(s.com_port_name[3] - '1');
    }
  });
  if (inputs.dszlog.empty()) StartUpErrorEnding(d, s.crlf + kDszlogMessage, false);
  s.dszlog_path = inputs.dszlog;
  s.sysop_chat_key = kKeyF10;

  // The drop file rewritten with the minutes left.
  Phase(d, kDropFilePhaseMessage, false, [&] {
    s.minutes_left = MinutesLeft(c);
    Check(RewriteDropFile(config.bbs_path, config.node_number, true, s.minutes_left, nullptr), DropFileName(config));
  });

  // The user record: the daily limit and the line speed.
  Phase(d, kExitInfoPhaseMessage, false, [&] {
    Check(ReadExitInfo(config.bbs_path, d.exit_info_length, &d.exit_info), config.bbs_path + "EXITINFO.BBS");
    s.daily_k_left = GetExitField(d.exit_info, ExitField16::kDailyDownloadLimit);
    s.baud_rate = static_cast<uint16_t>(GetExitField(d.exit_info, ExitField16::kBaud));
    if (s.baud_rate == 0) s.baud_rate = 2400;
  });

  // The protocol table, the caller's flags and rights, the last-call date
  // and today's allowance.
  Phase(d, kProtocolPhaseMessage, false, [&] {
    const Status status = LoadProtocols(ReadTable("protocol.qx"), s.baud_rate, &d.protocols);
    if (!status.ok()) throw DoorError(kErrInputPastEnd, status.reason());

    for (int set = 0; set < 4; ++set) s.user_flag_strings[static_cast<size_t>(set)] = FlagStringOf(GetFlagByte(d.exit_info, set));
    s.ratio_exempt = !NoFlagConfigured(config.ratio_exempt_flag) &&
                     HoldsFlag(s.user_flag_strings, config.ratio_exempt_flag_set, config.ratio_exempt_flag_number);
    s.download_allowed = NoFlagConfigured(config.download_flag) ||
                         HoldsFlag(s.user_flag_strings, config.download_flag_set, config.download_flag_number);
    s.upload_allowed = NoFlagConfigured(config.upload_flag) ||
                       HoldsFlag(s.user_flag_strings, config.upload_flag_set, config.upload_flag_number);
    s.ignore_download_hours = (GetAttribute(d.exit_info) & 0x20) != 0;

    s.today_date = TodayDate(c.clock->Now());
    EditUserRecord(d, [&](ExitInfoRecord& record) {
      s.previous_call_date = GetLastCallDate(record);
      SetLastCallDate(record, s.today_date);
    });

    s.daily_k_left = DailyAllowance(GetExitField(d.exit_info, ExitField16::kDailyDownloadLimit),
                                    GetExitField(d.exit_info, ExitField16::kKToday), s.previous_call_date,
                                    s.today_date);
    DeleteFile(s.dszlog_path);  // a stale transfer log would be read as this call's
  });

  // The area table.
  Phase(d, kAreaPhaseMessage, false, [&] {
    const Status status = LoadAreas(ReadTable("flsearch.qx"), s.user_security, s.user_flag_strings,
                                    TapeEnabled(config), config.tape_directory, &d.areas);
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
  const std::string bright_cyan = GraphicsOn(d) ? "\x1b[0;1;36m" : "";
  Print(c, bright_cyan + kWelcomeLine + s.crlf + kCreditLine + s.crlf + std::string(BbsKindName(d.bbs_kind)) +
               " Version 1.77" + s.crlf);
  PauseTicks(c, 55);  // three seconds
  // The minimum-baud check; a ratio-exempt caller always passes.
  if (s.ratio_exempt || s.baud_rate >= d.config.minimum_baud) return {Place::kColourSetup, ""};
  // The colour set is still empty here: it is filled by the colour set-up,
  // which a refused caller never reaches.
  Print(c, s.crlf + d.colours.bright_red + "Sorry, minimum baud rate for transfers is" +
               NumberText(d.config.minimum_baud) + " baud");
  NewLines(c, 1);
  HitEnter(c);
  ReturnToBbs(d);
}

}  // namespace qelmo
