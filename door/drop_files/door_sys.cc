// The DOOR.SYS reader: see door_sys.h.
#include "door/drop_files/door_sys.h"

#include <algorithm>
#include <map>

#include "common/text_util.h"
#include "door/drop_files/drop_file_text.h"

namespace qelmo {
namespace {

constexpr int kFullLines = 52;
constexpr int kLinesNeeded = 20;
constexpr int kMostPasswordBreaks = 16;
// Comes to 76 physical lines: the full 52, the 16 line ends a password may add, and a few to
// spare. It bounds the work on a huge file.
constexpr int kPhysicalLineCap = kFullLines + kMostPasswordBreaks + 8;
constexpr size_t kTextLimit = 255;
constexpr int kSecondsCap = 32767;

void Fail(DropProblem* problem, int line, std::string expected, std::string_view found) {
  if (problem != nullptr) *problem = DropProblem{line, std::move(expected), QuotedLine(found)};
}

bool IsGraphicsWord(std::string_view text) {
  text = TrimBlanks(text);
  return EqualsIgnoreCase(text, "GR") || EqualsIgnoreCase(text, "NG") || EqualsIgnoreCase(text, "7E");
}

// The physical lines, split at LF (a CR before it belongs to the line end
// in a CR LF file), or at CR in a file without any LF. Stops at a Ctrl-Z
// that follows a line end, and after kPhysicalLineCap lines.
std::vector<std::pair<size_t, size_t>> PhysicalLines(std::string_view contents, std::string* line_end) {
  // Lines are kept as begin and end offsets, not as text, so that ReplaceDoorSysLines can later
  // splice into the same contents.
  std::vector<std::pair<size_t, size_t>> lines;
  const size_t first_lf = contents.find('\n');
  const char separator = first_lf == std::string_view::npos ? '\r' : '\n';
  // The first LF decides for the whole file. If no CR stands before it, a CR at the end of a later
  // line stays part of that line's text.
  const bool crlf = separator == '\n' && first_lf > 0 && contents[first_lf - 1] == '\r';
  *line_end = separator == '\r' ? "\r" : crlf ? "\r\n" : "\n";
  size_t at = 0;
  while (at < contents.size() && static_cast<int>(lines.size()) < kPhysicalLineCap) {
    // Looked for only at the start of a line; a Ctrl-Z inside a line remains ordinary text.
    if (contents[at] == '\x1a') break;  // the end-of-file mark after the last line
    const size_t end = contents.find(separator, at);
    size_t stop = end == std::string_view::npos ? contents.size() : end;
    size_t text_end = stop;
    if (crlf && text_end > at && contents[text_end - 1] == '\r') --text_end;
    lines.emplace_back(at, text_end);
    // A last line without a line end is kept, while a line end at the very end of the file adds no
    // empty line after it.
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string Kept(std::string_view text) { return KeptText(text, kTextLimit); }

// A count a host fills: a whole number, not negative.
std::optional<int32_t> Count(std::string_view text) {
  const std::optional<int64_t> value = WholeNumber(text);
  if (!value || *value < 0) return std::nullopt;
  return Saturate32(*value);
}

// Synchronet's line 23: 26 places, the flag letter or a blank in each.
bool SynchronetFlags(std::string_view text, std::array<uint8_t, 4>* flags) {
  // The length must match exactly, trailing blanks included, so the line has to be passed
  // untrimmed.
  if (text.size() != 26) return false;
  std::array<uint8_t, 4> bytes = {0, 0, 0, 0};
  for (size_t i = 0; i < 26; ++i) {
    if (text[i] == ' ') continue;
    if (text[i] != static_cast<char>('A' + i)) return false;
    // The letter's place gives byte and bit: C at place 2 sets bit 2 of byte 0, and Z at place 25
    // sets bit 1 of byte 3. A line of 26 blanks passes too, with no flag set.
    bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (1u << (i % 8)));
  }
  *flags = bytes;
  return true;
}

}  // namespace

bool LayOutDoorSys(std::string_view contents, DoorSysLayout* layout, DropProblem* problem) {
  std::string line_end;
  const std::vector<std::pair<size_t, size_t>> physical = PhysicalLines(contents, &line_end);
  const auto text = [&](size_t i) {
    return i < physical.size() ? contents.substr(physical[i].first, physical[i].second - physical[i].first)
                               : std::string_view();
  };
  if (physical.empty() || !ComPortNumber(text(0), true)) {
    Fail(problem, 1, "COMn: (COM0: for a local session)", text(0));
    return false;
  }
  if (physical.size() < 14) {
    Fail(problem, static_cast<int>(physical.size()) + 1, "one of the 52 (or 31) lines of a DOOR.SYS", "");
    return false;
  }
  // Line 14 may hold line ends of its own: find how many.
  for (int extra = 0; extra <= kMostPasswordBreaks; ++extra) {
    const size_t line15 = 14 + static_cast<size_t>(extra);
    const size_t line20 = 19 + static_cast<size_t>(extra);
    if (line20 >= physical.size()) break;
    if (!WholeNumber(text(line15)) || !IsGraphicsWord(text(line20))) continue;
    DoorSysLayout out;
    out.line_end = line_end;
    out.lines.assign(physical.begin(), physical.begin() + 13);
    out.lines.emplace_back(physical[13].first, physical[13 + static_cast<size_t>(extra)].second);
    for (size_t i = line15; i < physical.size() && out.lines.size() < static_cast<size_t>(kFullLines); ++i) {
      out.lines.push_back(physical[i]);
    }
    *layout = std::move(out);
    return true;
  }
  if (physical.size() < static_cast<size_t>(kLinesNeeded)) {
    Fail(problem, static_cast<int>(physical.size()) + 1, "one of the 52 (or 31) lines of a DOOR.SYS", "");
  } else {
    Fail(problem, 20, "GR, NG or 7E (with the security level on line 15)", text(19));
  }
  return false;
}

DropFileStatus ParseDoorSys(std::string_view contents, DropFile* drop, DropProblem* problem) {
  DoorSysLayout layout;
  if (!LayOutDoorSys(contents, &layout, problem)) return DropFileStatus::kBadContents;
  const int count = static_cast<int>(layout.lines.size());
  const auto line = [&](int n) -> std::string_view {
    if (n < 1 || n > count) return {};
    const auto& [begin, end] = layout.lines[static_cast<size_t>(n - 1)];
    return contents.substr(begin, end - begin);
  };
  const auto bad = [&](int n, const char* expected) {
    Fail(problem, n, expected, line(n));
    return DropFileStatus::kBadContents;
  };

  const std::optional<int64_t> security = WholeNumber(line(15));
  if (!security) return bad(15, "the security level");
  const std::optional<int64_t> seconds = WholeNumber(line(18));
  const std::optional<int64_t> minutes = WholeNumber(line(19));
  // One of the two times is enough; the file is refused only when neither line holds a whole
  // number.
  if (!seconds && !minutes) return bad(19, "the minutes left");
  const std::string_view graphics = TrimBlanks(line(20));

  DropFile d;
  d.format = DropFormat::kDoorSys;
  const std::string_view port_line = TrimBlanks(line(1));
  // LayOutDoorSys has already accepted the port on this line, which is why the optional is read
  // without a test.
  const int port = *ComPortNumber(port_line, true);
  std::array<uint8_t, 4> flags{};
  // Hosts are told apart by the marks they leave, and the first match wins, so the order matters.
  // A file that matches none keeps the default host and is read by the general rules below.
  if (SynchronetFlags(line(23), &flags)) {
    d.host = DropHost::kSynchronet;
    d.flags = flags;
  } else if (TrimBlanks(line(14)) == "NOPE" && TrimBlanks(line(12)) == "123-456-7890") {
    d.host = DropHost::kEnigma;
  } else if (port_line.back() != ':' && TrimBlanks(line(14)) == "X") {
    d.host = DropHost::kWwiv;
  } else if (count >= 37 && EqualsIgnoreCase(TrimBlanks(line(37)), "none")) {
    d.host = DropHost::kMbse;
  } else if (count == 31 && TrimBlanks(line(5)) == "N") {
    d.host = DropHost::kMaximus;
  }

  d.com_port_text = "COM" + std::to_string(port);
  d.comm_port = port - 1;
  // An unreadable or negative speed leaves both the number and its text at their defaults.
  if (const std::optional<int32_t> baud = Count(line(2))) {
    d.baud = *baud;
    d.speed_text = std::to_string(*baud) + " BAUD";
  }
  d.user_name = Kept(line(10));
  if (d.user_name.empty()) return bad(10, "the caller's name");
  d.first_name = d.user_name;
  d.city = Kept(line(11));
  d.alias = Kept(line(36));
  d.security_text = std::to_string(*security);
  // NG and 7E both come out as "0"; only GR turns colour on.
  d.graphics = EqualsIgnoreCase(graphics, "GR") ? "1" : "0";
  // Seconds below the cap are used directly, so 2700 stays 2700. At the cap or above the minutes
  // are preferred: 32767 seconds with 600 minutes gives 36000. With 45 minutes and no seconds the
  // result is 2700. The last branch is reached only without minutes, and then the check above
  // guarantees that seconds exist. Minutes are saturated before the product so that it fits in 64
  // bits.
  d.time_allowed = Saturate32(seconds && *seconds < kSecondsCap ? *seconds : minutes ? int64_t{Saturate32(*minutes)} * 60 : *seconds);
  if (const std::optional<int32_t> number = Count(line(26))) d.user_number = *number;
  if (d.host != DropHost::kEnigma && d.host != DropHost::kMaximus) d.last_call_date = DateAsMmDdYy(line(17));

  HostCounts& c = d.counts;
  switch (d.host) {
    case DropHost::kEnigma:
    case DropHost::kMaximus:
      break;  // lines 28-31 are fixed by the host
    case DropHost::kWwiv:
      c.uploads = Count(line(28));
      c.downloads = Count(line(29));
      break;  // 30 and 31 are always 0
    case DropHost::kMbse:
      c.uploads = Count(line(28));
      c.downloads = Count(line(29));
      c.daily_limit_k = Count(line(31));  // line 30 repeats it
      break;
    case DropHost::kSynchronet:
      c.uploads = Count(line(28));
      c.downloads = Count(line(29));
      c.k_today = Count(line(30));
      c.daily_limit_k = Count(line(31));
      c.daily_limit_is_remaining = true;
      break;
    case DropHost::kUnknown:
      c.uploads = Count(line(28));
      c.downloads = Count(line(29));
      c.k_today = Count(line(30));
      c.daily_limit_k = Count(line(31));
      break;
  }
  if (d.host != DropHost::kMaximus) {
    c.upload_k = Count(line(48));
    c.download_k = Count(line(49));
  }
  d.loaded = true;
  *drop = std::move(d);
  return DropFileStatus::kOk;
}

std::string ReplaceDoorSysLines(std::string_view contents, const DoorSysLayout& layout,
                                const std::vector<std::pair<int, std::string>>& replacements) {
  // Sorting by offset lets the caller list replacements in any order. The map points at the
  // caller's strings, which outlive this call.
  std::map<size_t, std::pair<size_t, const std::string*>> by_offset;  // begin -> (end, text)
  for (const auto& [number, text] : replacements) {
    // A number the file has no line for is skipped, so nothing is added to a short file.
    if (number < 1 || number > static_cast<int>(layout.lines.size())) continue;
    const auto& [begin, end] = layout.lines[static_cast<size_t>(number - 1)];
    // When a line is listed twice, the later entry wins.
    by_offset[begin] = {end, &text};
  }
  std::string out;
  out.reserve(contents.size() + 32);
  size_t at = 0;
  for (const auto& [begin, rest] : by_offset) {
    out.append(contents.substr(at, begin - at));
    out.append(*rest.second);
    at = rest.first;
  }
  // Carries over the rest after the last replaced line, including a closing Ctrl-Z; with no
  // replacements this is the whole contents.
  out.append(contents.substr(at));
  return out;
}

}  // namespace qelmo
