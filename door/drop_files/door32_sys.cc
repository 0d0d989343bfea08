// The DOOR32.SYS reader: see door32_sys.h.
#include "door/drop_files/door32_sys.h"

#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/drop_files/drop_file_text.h"

namespace qelmo {
namespace {

constexpr int kLinesRead = 11;
constexpr int kLinesNeeded = 10;
constexpr size_t kTextLimit = 255;

// The found text passes through QuotedLine before it is stored. A null `problem` is allowed and
// simply drops the details.
bool Fail(DropProblem* problem, int line, std::string expected, std::string_view found) {
  if (problem != nullptr) *problem = DropProblem{line, std::move(expected), QuotedLine(found)};
  return false;
}

std::string Kept(std::string_view text) { return KeptText(text, kTextLimit); }


// Line 10: the emulation as the door takes it, "1" (ANSI colour) or "0";
// nullopt for anything it does not know.
std::optional<std::string> Graphics(std::string_view line, bool* word) {
  const std::string_view text = TrimBlanks(line);
  *word = false;
  // A number is judged here and never tried as a word, so "5" is refused at once. `word` stays
  // false for numbers, and the caller relies on that to tell hosts apart.
  if (const std::optional<int64_t> number = WholeNumber(text)) {
    if (*number < 0 || *number > 4) return std::nullopt;
    return std::string(*number == 0 ? "0" : "1");
  }
  *word = true;
  if (EqualsIgnoreCase(text, "ANSI")) return std::string("1");
  if (EqualsIgnoreCase(text, "ASCII")) return std::string("0");
  return std::nullopt;
}

}  // namespace

DropFileStatus ParseDoor32Sys(std::string_view contents, DropFile* drop, DropProblem* problem) {
  // A Ctrl-Z ends the file (MBSE writes one after the last line).
  if (const size_t eof = contents.find('\x1a'); eof != std::string_view::npos) contents = contents.substr(0, eof);
  // The views point into `contents`; nothing is copied until Kept or to_string makes the strings
  // of the result.
  const std::vector<std::string_view> lines = SplitLines(contents, kLinesRead);
  // Takes line numbers from 1, as the format counts them. A line past the end reads as empty,
  // which lets `bad` report a missing line.
  const auto line = [&](int n) -> std::string_view {
    return n <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(n - 1)] : std::string_view();
  };
  const auto bad = [&](int n, const char* expected) {
    Fail(problem, n, expected, line(n));
    return DropFileStatus::kBadContents;
  };
  if (static_cast<int>(lines.size()) < kLinesNeeded) {
    return bad(static_cast<int>(lines.size()) + 1, "one of the 11 lines of a DOOR32.SYS");
  }

  const std::optional<int64_t> comm_type = WholeNumber(line(1));
  if (!comm_type || *comm_type < 0 || *comm_type > 2) return bad(1, "the comm type 0, 1 or 2");
  const std::optional<int64_t> handle = WholeNumber(line(2));
  // The upper bound keeps the handle well inside an int, so the narrowing of a port number below
  // cannot lose anything.
  if (!handle || *handle < -1 || *handle > (int64_t{1} << 30)) return bad(2, "a descriptor, or -1");
  const std::optional<int64_t> baud = WholeNumber(line(3));
  if (!baud || *baud < 0) return bad(3, "the line speed");
  const std::optional<int64_t> security = WholeNumber(line(8));
  if (!security) return bad(8, "the security level");
  const std::optional<int64_t> time_left = WholeNumber(line(9));
  if (!time_left) return bad(9, "the minutes left");
  bool word = false;
  const std::optional<std::string> graphics = Graphics(line(10), &word);
  if (!graphics) return bad(10, "the emulation 0-4, ANSI or ASCII");

  // Everything is gathered in a local object and moved out at the end, so a refused file leaves
  // `*drop` as it was.
  DropFile d;
  d.format = DropFormat::kDoor32;
  d.bbs_name = Kept(line(4));
  if (d.bbs_name.starts_with("Synchronet")) {
    d.host = DropHost::kSynchronet;
  } else if (d.bbs_name.starts_with("WWIV ")) {
    d.host = DropHost::kWwiv;
  } else if (word) {
    d.host = DropHost::kMaximus;
  }
  d.real_name = Kept(line(6));
  d.alias = Kept(line(7));
  d.user_name = d.alias.empty() ? d.real_name : d.alias;
  // This check comes after the cleaning by Kept, so a name of blanks alone is refused as well.
  if (d.user_name.empty()) return bad(7, "the caller's name");
  // The user number is optional: an unreadable or negative one leaves the default in place and
  // does not refuse the file.
  if (const std::optional<int64_t> number = WholeNumber(line(5)); number && *number >= 0) {
    d.user_number = Saturate32(*number);
  }
  d.first_name = d.user_name;
  d.security_text = std::to_string(*security);
  d.graphics = *graphics;
  d.baud = Saturate32(*baud);
  d.speed_text = std::to_string(*baud) + " BAUD";
  // WWIV counts the time in seconds; everybody else in minutes.
  // Saturated before the minutes become seconds, so that a huge figure cannot
  // overflow the product.
  d.time_allowed = Saturate32(d.host == DropHost::kWwiv ? *time_left : int64_t{Saturate32(*time_left)} * 60);
  d.handed_line = HandedLine{static_cast<int>(*comm_type), *handle};
  // COM1 stands in for whatever has no port of its own. Type 1 with handle 3 gives "COM3" and
  // comm_port 2; type 1 with handle 1234 falls back to "COM1" and 0.
  int port = 1;
  if (*comm_type == 0 && *handle == 0) {
    port = 0;  // a local session: nothing handed over
  } else if (*comm_type == 1 && *handle >= 1 && *handle <= 9) {
    port = static_cast<int>(*handle);
  }
  d.com_port_text = "COM" + std::to_string(port);
  d.comm_port = port - 1;
  d.loaded = true;
  *drop = std::move(d);
  return DropFileStatus::kOk;
}

}  // namespace qelmo
