#include "door/library/uploads/upload_names.h"

#include <cstdio>
#include <string>

#include "common/text_util.h"
#include "platform/command_line.h"

namespace qelmo {
namespace {

bool IsControl(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 32 || byte == 127;
}

std::string TwoDigits(int value) {
  char buffer[16];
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

std::string CleanDescription(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (!IsControl(ch)) out += ch;
  }
  return Trim(out);
}

bool IsArchiveUploadName(std::string_view name) {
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
  if (!line.Add(name, TextSource::kCaller)) return "";
  return line.Text() + (archive ? " /V" : "  /NOMEM");
}

int64_t UploadKilobytes(std::string_view size_text) {
  size_t i = 0;
  while (i < size_text.size() && size_text[i] == ' ') ++i;
  int64_t bytes = 0;
  for (; i < size_text.size() && size_text[i] >= '0' && size_text[i] <= '9'; ++i) {
    if (bytes < (int64_t{1} << 50)) bytes = bytes * 10 + (size_text[i] - '0');
  }
  const int64_t k = bytes / 1024;
  return k < 1 ? 1 : k;
}

std::string UploadSystemLogMessage(const UploadLogFields& f) {
  const std::string tail = std::string(f.description) + " " + std::string(f.name) + ", " +
                           std::string(f.size_text) + " bytes";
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
