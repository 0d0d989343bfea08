// The DORINFO reader and what the three formats share: see drop_file.h.
//
// Line ends as in SplitLines (common/text_util.h), so a file edited on another system
// reads the same. Lines after the thirteenth are not looked at.
#include "door/drop_files/drop_file.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "common/text_util.h"
#include "door/drop_files/door32_sys.h"
#include "door/drop_files/door_sys.h"
#include "door/drop_files/drop_file_text.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr int kLinesRead = 12;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first item of a line: leading blanks skipped; a quoted item runs to
// its closing quote (commas inside it belong to it) and loses the quotes;
// otherwise the item ends at the first comma or the line end.
std::string FirstItem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    return std::string(line.substr(i + 1, close - i - 1));
  }
  std::size_t comma = line.find(',', i);
  if (comma == std::string_view::npos) return std::string(line.substr(i));
  return std::string(line.substr(i, comma - i));
}

// Line 12's item as a whole number: optional blanks, an optional sign, then
// at least one digit (the digits up to the first other character count).
// Anything else -- no digit at all -- is not a number. Saturates at the
// 32-bit limits.
bool ParseMinutes(std::string_view item, int32_t* minutes) {
  std::size_t i = 0;
  while (i < item.size() && IsBlank(item[i])) ++i;
  bool negative = false;
  if (i < item.size() && (item[i] == '-' || item[i] == '+')) {
    negative = item[i] == '-';
    ++i;
  }
  if (i >= item.size() || item[i] < '0' || item[i] > '9') return false;
  int64_t value = 0;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    value = value * 10 + (item[i] - '0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // well past either limit
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  *minutes = static_cast<int32_t>(value);
  return true;
}

int32_t SecondsOf(int32_t minutes) {
  int64_t seconds = int64_t{minutes} * 60;
  if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (seconds < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(seconds);
}

bool ReadFile(const std::string& host_path, std::string* contents) {
  return ReadWholeFile(host_path, contents, nullptr, kSmallFileLimit).ok();
}

// ENiGMA's DORINFO: the speed without "BAUD", and the sysop's first word on
// both sysop lines (the door's own 12-line rewrite keeps both).
bool LooksLikeEnigma(const std::vector<std::string_view>& lines) {
  return lines[1] == lines[2] && !lines[1].empty() && WholeNumber(lines[4]).has_value();
}

}  // namespace

const char* DropFormatName(DropFormat format) {
  switch (format) {
    case DropFormat::kDoor32: return "DOOR32.SYS";
    case DropFormat::kDoorSys: return "DOOR.SYS";
    case DropFormat::kDorinfo: break;
  }
  return "DORINFO";
}

const char* DropHostName(DropHost host) {
  switch (host) {
    case DropHost::kSynchronet: return "Synchronet";
    case DropHost::kEnigma: return "ENiGMA";
    case DropHost::kWwiv: return "WWIV";
    case DropHost::kMaximus: return "Maximus NG";
    case DropHost::kMbse: return "MBSE";
    case DropHost::kUnknown: break;
  }
  return "";
}

std::string DescribeDropProblem(std::string_view file_name, const DropProblem& problem) {
  std::string text(file_name);
  if (problem.line > 0) text += " line " + std::to_string(problem.line);
  text += ": expected " + problem.expected;
  text += problem.found.empty() ? std::string(", found nothing") : ", found \"" + problem.found + "\"";
  return text;
}

DropFileStatus ParseDropFile(std::string_view contents, DropFile* drop, DropProblem* problem) {
  std::vector<std::string_view> lines = SplitLines(contents, kLinesRead + 1);
  if (static_cast<int>(lines.size()) < kLinesRead) {
    if (problem != nullptr) {
      *problem = DropProblem{static_cast<int>(lines.size()) + 1, "one of the 12 lines of a DORINFO", ""};
    }
    return DropFileStatus::kBadContents;
  }
  int32_t minutes = 0;
  if (!ParseMinutes(FirstItem(lines[11]), &minutes)) {
    if (problem != nullptr) *problem = DropProblem{12, "the minutes left", QuotedLine(lines[11])};
    return DropFileStatus::kBadContents;
  }

  DropFile d;
  d.bbs_name = lines[0];
  d.sysop_first_name = lines[1];
  d.sysop_last_name = lines[2];
  d.com_port_text = lines[3];
  d.speed_text = lines[4];
  d.line6 = lines[5];
  d.first_name = ProperCase(lines[6]);
  d.last_name = ProperCase(lines[7]);
  d.city = lines[8];
  d.graphics = lines[9];
  d.security_text = FirstItem(lines[10]);
  d.time_allowed = SecondsOf(minutes);
  // The port is the last character of "COMn"; a line that does not end in a
  // digit (COM0 included) gives -1, local mode.
  std::string_view port = d.com_port_text;
  d.comm_port = port.empty() ? -1 : ParseInt(port.substr(port.size() - 1)) - 1;
  // The speed's leading number; only a session without a user record uses it.
  if (const std::string_view speed = TrimBlanks(d.speed_text); !speed.empty() && speed[0] >= '0' && speed[0] <= '9') {
    d.baud = ParseInt(speed);
  }
  if (LooksLikeEnigma(lines)) {
    // ENiGMA writes 2 for ANSI colour, and the user name's first word on
    // both name lines.
    d.host = DropHost::kEnigma;
    if (d.graphics == "2") d.graphics = "1";
    if (lines[7] == lines[6]) d.last_name.clear();
  }
  d.loaded = true;
  *drop = std::move(d);
  return DropFileStatus::kOk;
}

DropFormat DropFormatOf(std::string_view file_name, std::string_view contents) {
  const size_t slash = file_name.find_last_of("/\\");
  const std::string name = UpperCased(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1));
  if (name == "DOOR32.SYS") return DropFormat::kDoor32;
  if (name == "DOOR.SYS") return DropFormat::kDoorSys;
  if ((name.rfind("DORINFO", 0) == 0 && name.size() >= 4 && name.substr(name.size() - 4) == ".DEF") ||
      name == "LOCAL.DEF") {
    return DropFormat::kDorinfo;
  }
  // By contents: DOOR.SYS opens with its port, DOOR32.SYS with a comm type
  // and a handle; a DORINFO has its port on line 4.
  const std::vector<std::string_view> lines = SplitLines(contents, 3);
  if (!lines.empty() && ComPortNumber(TrimBlanks(lines[0]), true)) return DropFormat::kDoorSys;
  if (lines.size() == 3) {
    const std::optional<int64_t> type = WholeNumber(lines[0]);
    if (type && *type >= 0 && *type <= 2 && WholeNumber(lines[1]) && WholeNumber(lines[2])) {
      return DropFormat::kDoor32;
    }
  }
  return DropFormat::kDorinfo;
}

DropFileStatus ParseDropFileAs(DropFormat format, std::string_view contents, DropFile* drop, DropProblem* problem) {
  switch (format) {
    case DropFormat::kDoor32: return ParseDoor32Sys(contents, drop, problem);
    case DropFormat::kDoorSys: return ParseDoorSys(contents, drop, problem);
    case DropFormat::kDorinfo: break;
  }
  return ParseDropFile(contents, drop, problem);
}

DropFileStatus LoadDropFileAt(const std::string& host_path, DropFormat format, DropFile* drop, DropProblem* problem) {
  std::string contents;
  if (!ReadFile(host_path, &contents)) return DropFileStatus::kNotFound;
  return ParseDropFileAs(format, contents, drop, problem);
}

DropFileStatus LoadDropFile(std::string_view node_text, DropFile* drop, std::string* found_name) {
  const std::string names[] = {"dorinfo" + std::string(node_text) + ".def", "local.def"};
  for (const std::string& name : names) {
    std::string host_path = HostPath(name);
    std::string contents;
    if (!ReadFile(host_path, &contents)) continue;  // not there or not readable
    if (found_name != nullptr) *found_name = host_path;
    return ParseDropFile(contents, drop);
  }
  return DropFileStatus::kNotFound;
}

void DropField(const DropFile& drop, int code, std::string& text) {
  switch (code) {
    case 0: text = drop.line6; break;  // what loading hands back
    case 1: text = drop.first_name; break;
    case 2: text = drop.last_name; break;
    case 3: text = drop.city; break;
    case 4: text = drop.graphics; break;
    case 5: text = drop.security_text; break;
    case 6: text = NumberText(drop.time_allowed); break;
    case 7: text = drop.com_port_text; break;
    case 8: text = drop.speed_text; break;
    case 9: text = drop.sysop_first_name; break;
    case 10: text = drop.sysop_last_name; break;
    case 11: text = drop.bbs_name; break;
    case 12: text = NumberText(drop.comm_port); break;
    default: break;
  }
}

}  // namespace qelmo
