/*
 * Decides by name alone, without looking at the disk, whether a file is held back: IsNeverOffered
 * trims and upper-cases the name once, and the list and both helpers match only that form.
 */
#include "door/library/catalogue/offered_files.h"

#include "common/text_util.h"

namespace qelmo {
namespace {

constexpr std::string_view kDoorFiles[] = {
    "FILES.BBS", "FILES.BAK",   "DL.LST",   "DL.BAT",       "S.BAT",
    "TEMP.LST",  "DOWNLOAD.LOG", "UPLOADS.LOG", "ERROR.QX", "EXITINFO.BBS", "DESC.QX",
};

// "DORINFO" + node digits + ".DEF": the drop file the door rewrites.
bool IsDropFile(std::string_view upper) {
  constexpr std::string_view kHead = "DORINFO";
  constexpr std::string_view kTail = ".DEF";
  // At least one character must stand between head and tail: "DORINFO.DEF" is 7 + 4 = 11 long and
  // fails, which also keeps the middle substr in range.
  if (upper.size() <= kHead.size() + kTail.size() || upper.substr(0, kHead.size()) != kHead ||
      upper.substr(upper.size() - kTail.size()) != kTail) {
    return false;
  }
  for (char c : upper.substr(kHead.size(), upper.size() - kHead.size() - kTail.size())) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// The last extension is "VIR" or "V01" to "V99".
bool IsQuarantineName(std::string_view upper) {
  const size_t dot = upper.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = upper.substr(dot + 1);
  if (ext == "VIR") return true;
  // The length is tested first, so the indexing stays inside ext.
  return ext.size() == 3 && ext[0] == 'V' && IsDigit(ext[1]) && IsDigit(ext[2]) && ext != "V00";
}

}  // namespace

bool IsNeverOffered(std::string_view name) {
  const std::string upper = UpperCased(TrimRight(name));
  // A name of nothing but blanks trims to empty and is held back.
  if (upper.empty() || upper[0] == '.') return true;
  for (std::string_view own : kDoorFiles) {
    if (upper == own) return true;
  }
  return IsDropFile(upper) || IsQuarantineName(upper);
}

}  // namespace qelmo
