/*
 * Turns what the transfer hands over about an upload into the texts the rest of the upload code
 * uses: names, a cleaned description, the check's command line, a kilobyte count and log lines.
 * The functions here share no state and touch no files, and the log line builders return text
 * without a line end. Archive names choose both the checking program and its switches, so the two
 * cannot disagree.
 */
#include "door/library/uploads/upload_names.h"

#include <string>

#include "common/text_util.h"
#include "door/core/system_log.h"
#include "platform/command_line.h"

namespace qelmo {
namespace {

bool IsControl(char ch) {
  // Plain char may be signed: without the cast, bytes from 128 up would be negative, fall below 32
  // and be dropped as controls.
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 32 || byte == 127;
}

}  // namespace

std::string PlainUploadName(std::string_view transfer_path) {
  // Without a separator the whole text is the name, and a path ending in one gives "":
  // "C:\UP\A.ZIP" becomes "A.ZIP", "UP/" becomes "".
  const size_t cut = transfer_path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? transfer_path : transfer_path.substr(cut + 1));
}

std::string ListNameField(std::string_view name) {
  std::string padded(name);
  // The test matters because resize would cut a longer name.
  if (padded.size() < kListNameWidth) padded.resize(kListNameWidth, ' ');
  return padded;
}

std::string CleanDescription(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (!IsControl(ch)) out += ch;
  }
  // Trimming comes last, so blanks that stood before a dropped trailing control byte go too.
  return Trim(out);
}

bool IsArchiveUploadName(std::string_view name) {
  // Trailing blanks go first, so a name padded by ListNameField is still recognised. No dot is
  // required: "MYZIP" counts as well.
  const std::string upper = UpperCased(TrimRight(name));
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
  // A refused name gives "", which RunCheck takes as a check that cannot run, so the upload is
  // held.
  if (!line.Add(name, TextSource::kCaller)) return "";
  return line.Text() + (archive ? " /V" : "  /NOMEM");
}

int64_t UploadKilobytes(std::string_view size_text) {
  size_t i = 0;
  while (i < size_text.size() && size_text[i] == ' ') ++i;
  int64_t bytes = 0;
  for (; i < size_text.size() && IsDigit(size_text[i]); ++i) {
    // Digits stop counting once the value reaches 2^50, which keeps the multiplication far from
    // overflow however long the text is. "5000" gives 4; "1023", "" and text without digits give
    // 1.
    if (bytes < (int64_t{1} << 50)) bytes = bytes * 10 + (size_text[i] - '0');
  }
  const int64_t k = bytes / 1024;
  return k < 1 ? 1 : k;
}

std::string UploadSystemLogMessage(const UploadLogFields& f) {
  const std::string tail = std::string(f.description) + " " + std::string(f.name) + ", " +
                           std::string(f.size_text) + " bytes";
  // The private marker brings its own trailing blank and appears only in this layout.
  if (f.bbs_kind == BbsKind::kQuickBbs) return "  Upload " + std::string(f.private_marker) + tail;
  return " Upload " + tail;
}

std::string UploadsLogLine(const UploadLogFields& f) {
  const std::string tail = std::string(f.description) + " " + std::string(f.name) + ", " +
                           std::string(f.size_text) + " bytes";
  const std::string prefix = DoorLogPrefix(f.bbs_kind, f.log_date, f.now);
  if (f.bbs_kind == BbsKind::kQuickBbs) {
    return prefix + "  Upload " + std::string(f.private_marker) + tail + " " + std::string(f.user_full_name);
  }
  return prefix + " " + tail + " - " + std::string(f.user_full_name);
}

std::string VirusLogLine(const UploadLogFields& f) {
  return ShortLogPrefix(f.bbs_kind, f.log_date, f.now) + "  Virus Detected! " + std::string(f.name) + " was Renamed!";
}

std::string CorruptLogLine(const UploadLogFields& f) {
  return ShortLogPrefix(f.bbs_kind, f.log_date, f.now) + "  Corrupted Archive! " + std::string(f.name) +
         (f.bbs_kind == BbsKind::kQuickBbs ? " Check Upload!" : " Check upload!");
}

std::string DuplicateLogLine(const UploadLogFields& f, std::string_view copy_path, bool removed) {
  return ShortLogPrefix(f.bbs_kind, f.log_date, f.now) + "  Duplicate Upload! " + std::string(f.name) + " matches " +
         std::string(copy_path) + (removed ? ", Removed!" : ", Check Upload!");
}

}  // namespace qelmo
