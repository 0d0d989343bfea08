/*
 * Turns the name a file arrived under into one that can be kept, and builds the check command,
 * kilobyte count and log lines that go with an upload. StoredNameProblem is the one judge of a
 * name: SafeStoredName and UnusedStoredName ask it first and go to ShortName when the name will
 * not do, and ShortName puts its own candidates before the same judge. Nothing is stored between
 * calls; whether a name is in use is asked through the caller's `taken` function.
 */
#include "door/library/upload_names.h"

#include <cstdio>
#include <string>

#include "common/text_util.h"
#include "platform/command_line.h"

namespace qelmo {
namespace {

// Entries must be in upper case: IsReservedUploadName compares them with the upper-cased name, so
// one with a small letter would never match.
constexpr const char* kReservedNames[] = {
    "FILES.BBS",    "FILES.BAK",   "DL.BAT",      "S.BAT",      "DL.LST",      "TEMP.LST",
    "FILE.LST",     "UPLOADS.LOG", "DOWNLOAD.LOG", "ERROR.QX",  "EXITINFO.BBS", "LOCAL.DEF",
    "QELMO.CNF",    "PROTOCOL.QX", "FLSEARCH.QX", "HELP.QX",    "NEW.QX",      "FLSEARCH.BAK",
    "QELMO.ANS",    "QELMO.ASC",   "UPLOAD.ANS",  "UPLOAD.ASC",
};

constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};

// The dot is not in the set: StoredNameProblem steps over dots before it asks, and ShortName drops
// them.
bool IsNameCharacter(char ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(ch) != std::string_view::npos;
}

bool IsControl(char ch) {
  // Without the cast a signed char would make bytes from 128 up negative, and CleanDescription
  // would drop CP437 letters as control bytes.
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 32 || byte == 127;
}

std::string TwoDigits(int value) {
  char buffer[16];
  // The result has two digits for any value: -5 gives "00" and 123 gives "23".
  std::snprintf(buffer, sizeof buffer, "%02d", value < 0 ? 0 : value % 100);
  return buffer;
}

std::string Clock6(const WallTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

bool QuickBbs(const UploadLogFields& f) { return f.bbs_kind_name == "QuickBBS"; }

// "> hh:mm:ss" or "dd-Mon-yy hh:mm".
std::string ShortPrefix(const UploadLogFields& f) {
  if (QuickBbs(f)) return std::string(f.log_date) + " " + TwoDigits(f.now.hour) + ":" + TwoDigits(f.now.minute);
  return "> " + Clock6(f.now);
}

}  // namespace

std::string PlainUploadName(std::string_view transfer_path) {
  const size_t cut = transfer_path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? transfer_path : transfer_path.substr(cut + 1));
}

bool IsReservedUploadName(std::string_view name, std::string_view config_file_name) {
  const std::string upper = UpperCased(name);
  for (const char* reserved : kReservedNames) {
    if (upper == reserved) return true;
  }
  // The configuration file may be named with its directory, so only its last component is
  // compared.
  if (!config_file_name.empty() && upper == UpperCased(PlainUploadName(config_file_name))) return true;
  // DORINFOn.DEF for any node.
  if (upper.size() > 11 && upper.starts_with("DORINFO") && upper.ends_with(".DEF")) return true;
  // The stem ends at the first dot, so "CON.TAR.GZ" is caught as CON; without a dot it is the
  // whole name.
  const std::string stem = upper.substr(0, upper.find('.'));
  for (const char* device : kDeviceNames) {
    if (stem == device) return true;
  }
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
      stem[3] <= '9') {
    return true;
  }
  return false;
}

std::string StoredNameProblem(std::string_view name, std::string_view config_file_name) {
  if (name.empty()) return "no name";
  if (name.size() > kListNameWidth) return "longer than 12 characters";
  if (name.front() == '.') return "starts with a dot";
  if (name.front() == '-') return "starts with a dash";
  bool letter_or_digit = false;
  for (char ch : name) {
    if (ch == '.') continue;
    if (!IsNameCharacter(ch)) return "holds a blank, a control byte or a character a list cannot hold";
    letter_or_digit = true;
  }
  if (!letter_or_digit) return "only dots";
  if (IsReservedUploadName(name, config_file_name)) return "reserved name";
  return "";
}

namespace {

// The safe form of `name`; with `force_tail` a "~n" tail is always added.
std::string ShortName(std::string_view name, std::string_view config_file_name,
                      const std::function<bool(const std::string&)>& taken, bool force_tail) {
  // The last dot splits the name and `clean` drops the earlier ones: "A Very Long Name.tar.gz"
  // gives "AVERYLONGNAMETAR" and "GZ", cut below to "AVERYLON" and then, with its tail, to
  // "AVERYL~1.GZ".
  const size_t dot = name.rfind('.');
  const std::string_view base_part = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext_part = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto clean = [](std::string_view part) {
    std::string out;
    for (char ch : part) {
      if (ch == ' ' || ch == '.' || IsControl(ch)) continue;
      out += IsNameCharacter(ch) ? FoldAscii(ch) : '_';
    }
    return out;
  };
  std::string base = clean(base_part);
  while (!base.empty() && base.front() == '-') base.erase(0, 1);
  std::string ext = clean(ext_part);
  // This also happens when only an extension is left, so ".profile" becomes "UPLOAD~1.PRO".
  if (base.empty()) base = "UPLOAD";
  // Once this is set the plain candidate is not tried, so a shortened name carries a tail even
  // when the short form is free.
  bool cut = force_tail;
  if (base.size() > 8) {
    base.resize(8);
    cut = true;
  }
  if (ext.size() > 3) {
    ext.resize(3);
    cut = true;
  }
  auto join = [&](const std::string& first) { return ext.empty() ? first : first + "." + ext; };
  std::string candidate = join(base);
  if (!cut && StoredNameProblem(candidate, config_file_name).empty() && !taken(candidate)) return candidate;
  for (int n = 1; n < 100000; ++n) {
    const std::string tail = "~" + std::to_string(n);
    // First part and tail together stay within 8 characters: "VERYLONG" keeps 6 before "~1" and 5
    // before "~10". The tail has at most 6 characters, for n = 99999, so the subtraction cannot go
    // below 2.
    const size_t keep = base.size() + tail.size() > 8 ? 8 - tail.size() : base.size();
    candidate = join(base.substr(0, keep) + tail);
    if (StoredNameProblem(candidate, config_file_name).empty() && !taken(candidate)) return candidate;
  }
  return candidate;  // every short name taken: the rename that follows fails safely
}

}  // namespace

std::string SafeStoredName(std::string_view name, std::string_view config_file_name,
                           const std::function<bool(const std::string&)>& taken) {
  // `taken` is not asked about a name that can be kept: the received file itself already bears it,
  // and would be renamed for clashing with itself.
  if (StoredNameProblem(name, config_file_name).empty()) return std::string(name);
  return ShortName(name, config_file_name, taken, false);
}

std::string UnusedStoredName(std::string_view name, std::string_view config_file_name,
                             const std::function<bool(const std::string&)>& taken) {
  if (StoredNameProblem(name, config_file_name).empty() && !taken(std::string(name))) return std::string(name);
  // With the tail forced, "my file.zip" becomes "MYFILE~1.ZIP" here even when "MYFILE.ZIP" is
  // free.
  return ShortName(name, config_file_name, taken, true);
}

std::string CleanDescription(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (!IsControl(ch)) out += ch;
  }
  // Trimming comes last because a dropped control byte can leave a blank at the end, as in "x
  // \x01".
  return Trim(out);
}

bool IsArchiveUploadName(std::string_view name) {
  const std::string upper = UpperCased(TrimRight(name));
  // A shorter name would make the subtraction below wrap around.
  if (upper.size() < 3) return false;
  const std::string ext = upper.substr(upper.size() - 3);
  for (const char* kind : {"ZIP", "ARC", "ICE", "PAK", "ZOO", "LZH", "ARJ"}) {
    if (ext == kind) return true;
  }
  return false;
}

std::string CheckCommandLine(std::string_view name) {
  const bool archive = IsArchiveUploadName(name);
  CommandLine line(archive ? "Zzap.exe" : "Scan.exe");
  // The name is added as caller text and can be refused; the fixed switches are appended
  // afterwards and do not pass through Add.
  if (!line.Add(name, TextSource::kCaller)) return "";
  return line.Text() + (archive ? " /V" : "  /NOMEM");
}

int64_t UploadKilobytes(std::string_view size_text) {
  size_t i = 0;
  while (i < size_text.size() && size_text[i] == ' ') ++i;
  int64_t bytes = 0;
  for (; i < size_text.size() && size_text[i] >= '0' && size_text[i] <= '9'; ++i) {
    // Digits stop counting once the number reaches 2^50, so it stays below 1.2e16 and cannot
    // overflow however long the text is.
    if (bytes < (int64_t{1} << 50)) bytes = bytes * 10 + (size_text[i] - '0');
  }
  const int64_t k = bytes / 1024;
  // Text without a number leaves 0 bytes and still counts as 1.
  return k < 1 ? 1 : k;
}

std::string UploadSystemLogMessage(const UploadLogFields& f) {
  const std::string tail = std::string(f.description) + " " + std::string(f.name) + ", " +
                           std::string(f.size_text) + " bytes";
  // The private marker appears only in this layout; the other one leaves it out.
  if (QuickBbs(f)) return "  Upload " + std::string(f.private_marker) + tail;
  return " Upload " + tail;
}

std::string UploadsLogLine(const UploadLogFields& f) {
  const std::string tail = std::string(f.description) + " " + std::string(f.name) + ", " +
                           std::string(f.size_text) + " bytes";
  if (QuickBbs(f)) {
    return ShortPrefix(f) + "  Upload " + std::string(f.private_marker) + tail + " " +
           std::string(f.user_full_name);
  }
  // The first six characters of "21-Dec-91" are "21-Dec": this layout shows no year.
  return "> " + std::string(f.log_date.substr(0, 6)) + " " + Clock6(f.now) + " " + tail + " - " +
         std::string(f.user_full_name);
}

std::string VirusLogLine(const UploadLogFields& f) {
  return ShortPrefix(f) + "  Virus Detected! " + std::string(f.name) + " was Renamed!";
}

std::string CorruptLogLine(const UploadLogFields& f) {
  return ShortPrefix(f) + "  Corrupted Archive! " + std::string(f.name) +
         (QuickBbs(f) ? " Check Upload!" : " Check upload!");
}

}  // namespace qelmo
