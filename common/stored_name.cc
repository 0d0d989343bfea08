/*
 * Decides whether an uploaded file's name can be kept, and derives a short upper-case name when it
 * cannot. StoredNameProblem is the single test of a name: the public functions try the original
 * against it, and ShortName puts every candidate it builds through the same test. Whether a name
 * is in use is known only through the caller's `taken` callback. No file is created or reserved
 * here, so the answer holds only as long as the directory stays unchanged.
 */
#include "common/stored_name.h"

#include <string>

#include "common/text_util.h"

namespace qelmo {
namespace {

// Entries must be in upper case, since they are compared with the upper-cased name.
constexpr const char* kReservedNames[] = {
    "FILES.BBS",    "FILES.BAK",   "DL.BAT",      "S.BAT",      "DL.LST",      "TEMP.LST",
    "FILE.LST",     "UPLOADS.LOG", "DOWNLOAD.LOG", "ERROR.QX",  "EXITINFO.BBS", "LOCAL.DEF",
    "QELMO.CNF",    "PROTOCOL.QX", "FLSEARCH.QX", "HELP.QX",    "NEW.QX",      "FLSEARCH.BAK",
    "QELMO.ANS",    "QELMO.ASC",   "UPLOAD.ANS",  "UPLOAD.ASC",  "DESC.QX",
};

constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};

bool IsNameCharacter(char ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return true;
  // The dot is missing on purpose: each caller treats it separately. "~" must stay in the set, or
  // every name with a numbered tail would be refused.
  return std::string_view("!#$%&'()-@^_`{}~").find(ch) != std::string_view::npos;
}

bool IsControl(char ch) {
  // Where char is signed, bytes above 127 are negative and would pass for control bytes without
  // this cast; they would then be dropped instead of becoming "_".
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 32 || byte == 127;
}

std::string_view LastComponent(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The safe form of `name`; with `force_tail` a "~n" tail is always added.
std::string ShortName(std::string_view name, std::string_view config_file_name,
                      const std::function<bool(const std::string&)>& taken, bool force_tail) {
  // Only the last dot separates the extension; clean removes the earlier ones, so "a.tar.gz"
  // becomes "ATAR.GZ".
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
  // Reached by names such as ".gz" or "--.gz", which both become "UPLOAD.GZ".
  if (base.empty()) base = "UPLOAD";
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
  // A shortened name skips this and always gets a tail, even when the cut form is free.
  if (!cut && StoredNameProblem(candidate, config_file_name).empty() && !taken(candidate)) return candidate;
  for (int n = 1; n < 100000; ++n) {
    const std::string tail = "~" + std::to_string(n);
    // The tail eats into the base only as far as eight characters require: "ABCDEFGH" gives
    // "ABCDEF~1", then "ABCDE~10", while "CON" simply becomes "CON~1". The longest tail, "~99999",
    // still leaves two characters.
    const size_t keep = base.size() + tail.size() > 8 ? 8 - tail.size() : base.size();
    candidate = join(base.substr(0, keep) + tail);
    if (StoredNameProblem(candidate, config_file_name).empty() && !taken(candidate)) return candidate;
  }
  return candidate;  // every short name taken: the rename that follows fails safely
}

}  // namespace

bool IsReservedUploadName(std::string_view name, std::string_view config_file_name) {
  const std::string upper = UpperCased(name);
  for (const char* reserved : kReservedNames) {
    if (upper == reserved) return true;
  }
  if (!config_file_name.empty() && upper == UpperCased(LastComponent(config_file_name))) return true;
  // DORINFOn.DEF for any node.
  if (upper.size() > 11 && upper.starts_with("DORINFO") && upper.ends_with(".DEF")) return true;
  // Cut at the first dot, not the last, so "nul.tar.gz" is caught as well as "NUL".
  const std::string stem = upper.substr(0, upper.find('.'));
  for (const char* device : kDeviceNames) {
    if (stem == device) return true;
  }
  // Exactly four characters with a final digit 1 to 9: "COM1.TXT" is reserved, "COM0" and "COM10"
  // are not.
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
    // Dots are allowed but not counted, so that a name needs at least one other character.
    if (ch == '.') continue;
    if (!IsNameCharacter(ch)) return "holds a blank, a control byte or a character a list cannot hold";
    letter_or_digit = true;
  }
  if (!letter_or_digit) return "only dots";
  if (IsReservedUploadName(name, config_file_name)) return "reserved name";
  return "";
}

std::string SafeStoredName(std::string_view name, std::string_view config_file_name,
                           const std::function<bool(const std::string&)>& taken) {
  // `taken` is not asked about a name that can be kept, so the result may already exist;
  // UnusedStoredName covers that case.
  if (StoredNameProblem(name, config_file_name).empty()) return std::string(name);
  return ShortName(name, config_file_name, taken, false);
}

std::string UnusedStoredName(std::string_view name, std::string_view config_file_name,
                             const std::function<bool(const std::string&)>& taken) {
  if (StoredNameProblem(name, config_file_name).empty() && !taken(std::string(name))) return std::string(name);
  // Forcing the tail also affects names that only needed cleaning: "a b.txt" becomes "AB~1.TXT"
  // here but "AB.TXT" from SafeStoredName, if both are free.
  return ShortName(name, config_file_name, taken, true);
}

}  // namespace qelmo
