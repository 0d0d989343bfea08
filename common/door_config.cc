// Door configuration file: see door_config.h.
#include "common/door_config.h"

#include <vector>

#include "common/record_reader.h"
#include "common/text_util.h"

namespace qelmo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "hh:mm" in the first five characters, else 00:00.
void ParseTime(std::string_view text, int* hour, int* minute) {
  *hour = 0;
  *minute = 0;
  if (text.size() < 5 || !IsDigit(text[0]) || !IsDigit(text[1]) || text[2] != ':' ||
      !IsDigit(text[3]) || !IsDigit(text[4])) {
    return;
  }
  int h = (text[0] - '0') * 10 + (text[1] - '0');
  int m = (text[3] - '0') * 10 + (text[4] - '0');
  if (h > 23 || m > 59) return;
  *hour = h;
  *minute = m;
}

}  // namespace

namespace {

ReadStatus ParseDoorConfig(std::string_view contents, DoorConfig* config) {
  *config = DoorConfig();
  std::vector<std::string_view> raw = SplitLines(contents, kDoorConfigLineCount);
  if (static_cast<int>(raw.size()) < kDoorConfigLineCount) {
    return ReadStatus::Error("only " + std::to_string(raw.size()) + " of 25 lines",
                             static_cast<int>(raw.size()) + 1);
  }
  std::array<std::string, kDoorConfigLineCount> line;
  for (int i = 0; i < kDoorConfigLineCount; ++i) {
    if (raw[i].size() > kMaxConfigLineLength) {
      return ReadStatus::Error("line longer than " + std::to_string(kMaxConfigLineLength) +
                                   " characters",
                               i + 1);
    }
    line[i] = Trim(raw[i]);
  }
  ReadStatus status;
  auto integer = [&](int number, int16_t* value) {
    if (!status.ok()) return;
    if (!LeadingInt16(line[number - 1], value)) {
      status = ReadStatus::Error("number out of the 16-bit range", number);
    }
  };
  DoorConfig& c = *config;
  c.bbs_path = line[0];
  c.bbs_name = line[1];
  c.upload_path = line[2];
  c.bbs_log_file = line[3];
  c.archive_viewer_command = line[4];
  c.ratio_exempt_flag = line[5];
  integer(7, &c.ratio_k_per_k);
  integer(8, &c.downloads_before_ratio_check);
  c.download_flag = line[8];
  c.virus_scan = line[9];
  c.archive_extension = line[10];
  c.hot_keys = line[11];
  integer(13, &c.upload_credit_multiplier);
  integer(14, &c.minimum_baud);
  c.download_hours_start = line[14];
  c.download_hours_end = line[15];
  c.logoff_enabled = line[16];
  c.tape_command = line[17];
  c.tape_enabled = line[18];
  c.tape_directory = line[19];
  integer(21, &c.areas_per_line);
  c.upload_flag = line[21];
  c.private_uploads = line[22];
  integer(24, &c.node_number);
  c.private_upload_dir = line[24];
  if (!status.ok()) return status;

  c.tape_directory = WithBackslash(c.tape_directory);
  c.bbs_path = WithBackslash(c.bbs_path);
  c.upload_path = WithBackslash(c.upload_path);
  c.private_upload_dir = WithBackslash(c.private_upload_dir);
  // The drive/directory split needs at least "X:\".
  if (c.bbs_path.size() < 3) return ReadStatus::Error("BBS path too short", 1);
  if (c.upload_path.size() < 3) return ReadStatus::Error("upload path too short", 3);
  c.bbs_drive = c.bbs_path.substr(0, 2);
  c.bbs_dir = c.bbs_path.substr(2, c.bbs_path.size() - 3);
  c.upload_drive = c.upload_path.substr(0, 2);
  c.upload_dir = c.upload_path.substr(2, c.upload_path.size() - 3);

  ParseFlag(c.ratio_exempt_flag, &c.ratio_exempt_flag_set, &c.ratio_exempt_flag_number);
  ParseFlag(c.download_flag, &c.download_flag_set, &c.download_flag_number);
  ParseFlag(c.upload_flag, &c.upload_flag_set, &c.upload_flag_number);
  ParseTime(c.download_hours_start, &c.download_hours_start_hour, &c.download_hours_start_minute);
  ParseTime(c.download_hours_end, &c.download_hours_end_hour, &c.download_hours_end_minute);
  return ReadStatus::Ok();
}

}  // namespace

ReadStatus ReadDoorConfig(std::string_view contents, DoorConfig* config) {
  ReadStatus status = ParseDoorConfig(contents, config);
  if (!status.ok()) *config = DoorConfig();
  return status;
}

std::array<std::string, kDoorConfigLineCount> DoorConfigLines(const DoorConfig& c) {
  return {c.bbs_path,
          c.bbs_name,
          c.upload_path,
          c.bbs_log_file,
          c.archive_viewer_command,
          c.ratio_exempt_flag,
          IntToText(c.ratio_k_per_k),
          IntToText(c.downloads_before_ratio_check),
          c.download_flag,
          c.virus_scan,
          c.archive_extension,
          c.hot_keys,
          IntToText(c.upload_credit_multiplier),
          IntToText(c.minimum_baud),
          c.download_hours_start,
          c.download_hours_end,
          c.logoff_enabled,
          c.tape_command,
          c.tape_enabled,
          c.tape_directory,
          IntToText(c.areas_per_line),
          c.upload_flag,
          c.private_uploads,
          IntToText(c.node_number),
          c.private_upload_dir};
}

std::string WriteConfigLines(const std::array<std::string, kDoorConfigLineCount>& lines) {
  std::string out;
  for (const std::string& value : lines) {
    out += Trim(value);
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> ReadConfigLines(std::string_view contents) {
  std::vector<std::string> lines;
  for (std::string_view raw : SplitLines(contents, kDoorConfigLineCount)) lines.push_back(Trim(raw));
  return lines;
}

std::string WriteDoorConfig(const DoorConfig& config) {
  return WriteConfigLines(DoorConfigLines(config));
}

DoorConfig DefaultDoorConfig() {
  DoorConfig c;
  c.bbs_path = "C:\\QuickPth";
  c.bbs_name = "Your BBS";
  c.upload_path = "U/LPath";
  c.bbs_log_file = "C:\\QuickPth\\System.log";
  c.archive_viewer_command = "Zipster";
  c.ratio_exempt_flag = "D2";
  c.ratio_k_per_k = 10;
  c.downloads_before_ratio_check = 3;
  c.download_flag = "A1";
  c.virus_scan = "E";
  c.archive_extension = "ZIP";
  c.hot_keys = "E";
  c.upload_credit_multiplier = 1;
  c.minimum_baud = 2400;
  c.download_hours_start = "00:01";
  c.download_hours_end = "23:59";
  c.logoff_enabled = "E";
  c.tape_command = "EZTAPE Restore /w 0 /m 0 /k 0 /t D:\\TEMP\\ /s \\BACKUP\\F$";
  c.tape_enabled = "D";
  c.tape_directory = "D:\\TEMP\\";
  c.areas_per_line = 3;
  c.upload_flag = "XX";
  c.private_uploads = "E";
  c.node_number = 1;
  c.private_upload_dir = "D:\\DL\\PRIVATE\\";
  return c;
}

bool VirusScanOn(const DoorConfig& config) { return config.virus_scan != "D"; }
bool HotKeysOn(const DoorConfig& config) { return config.hot_keys == "E"; }
bool LogoffEnabled(const DoorConfig& config) { return config.logoff_enabled == "E"; }
bool TapeEnabled(const DoorConfig& config) { return config.tape_enabled == "E"; }
bool PrivateUploadsOn(const DoorConfig& config) { return config.private_uploads == "E"; }

bool NoFlagConfigured(std::string_view flag) { return flag.empty() || flag == "XX"; }

bool ParseFlag(std::string_view flag, int* set, int* number) {
  *set = 0;
  *number = 0;
  if (flag.size() < 2) return false;
  if (flag[0] < 'A' || flag[0] > 'D') return false;
  if (flag[1] < '1' || flag[1] > '8') return false;
  *set = flag[0] - 'A' + 1;
  *number = flag[1] - '0';
  return true;
}

bool UserHoldsFlag(const std::array<std::string, 4>& user_flag_strings, std::string_view flag) {
  int set = 0;
  int number = 0;
  if (!ParseFlag(flag, &set, &number)) return false;
  const std::string& held = user_flag_strings[set - 1];
  return static_cast<int>(held.size()) >= number && held[number - 1] == 'X';
}

}  // namespace qelmo
