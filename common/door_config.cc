// Door configuration file: see door_config.h.
#include "common/door_config.h"

#include <vector>

#include "common/record_reader.h"
#include "common/text_util.h"

namespace qelmo {
namespace {

// "hh:mm" in the first five characters, else 00:00.
void ParseTime(std::string_view text, int* hour, int* minute) {
  *hour = 0;
  *minute = 0;
  // The length test comes first because the indexing after it needs five characters. Text after
  // the fifth is ignored, so "23:59:30" reads as 23:59.
  if (text.size() < 5 || !IsDigit(text[0]) || !IsDigit(text[1]) || text[2] != ':' ||
      !IsDigit(text[3]) || !IsDigit(text[4])) {
    return;
  }
  int h = (text[0] - '0') * 10 + (text[1] - '0');
  int m = (text[3] - '0') * 10 + (text[4] - '0');
  // An out-of-range value is not clamped: "24:10" leaves both outputs at the 0 set above.
  if (h > 23 || m > 59) return;
  *hour = h;
  *minute = m;
}

}  // namespace

// `kind` decides which member pointer is used: integer rows fill the second and all other rows the
// first, the unused one being null. A row whose kind and pointer disagree would make the loops
// below go through a null member pointer. `line` must stay within 1-25, as it indexes the line
// arrays.
const std::array<DoorConfigField, kDoorConfigLineCount> kDoorConfigFields = {{
    {1, ConfigKind::kPath, &DoorConfig::bbs_path, nullptr, "C:\\QuickPth"},
    {2, ConfigKind::kText, &DoorConfig::bbs_name, nullptr, "Your BBS"},
    {3, ConfigKind::kPath, &DoorConfig::upload_path, nullptr, "U/LPath"},
    {4, ConfigKind::kText, &DoorConfig::bbs_log_file, nullptr, "C:\\QuickPth\\System.log"},
    {5, ConfigKind::kText, &DoorConfig::archive_viewer_command, nullptr, "Zipster"},
    {6, ConfigKind::kFlag, &DoorConfig::ratio_exempt_flag, nullptr, "D2"},
    {7, ConfigKind::kInteger, nullptr, &DoorConfig::ratio_k_per_k, "10"},
    {8, ConfigKind::kInteger, nullptr, &DoorConfig::downloads_before_ratio_check, "3"},
    {9, ConfigKind::kFlag, &DoorConfig::download_flag, nullptr, "A1"},
    {10, ConfigKind::kSwitch, &DoorConfig::virus_scan, nullptr, "E"},
    {11, ConfigKind::kText, &DoorConfig::archive_extension, nullptr, "ZIP"},
    {12, ConfigKind::kSwitch, &DoorConfig::hot_keys, nullptr, "E"},
    {13, ConfigKind::kInteger, nullptr, &DoorConfig::upload_credit_multiplier, "1"},
    {14, ConfigKind::kInteger, nullptr, &DoorConfig::minimum_baud, "2400"},
    {15, ConfigKind::kTime, &DoorConfig::download_hours_start, nullptr, "00:01"},
    {16, ConfigKind::kTime, &DoorConfig::download_hours_end, nullptr, "23:59"},
    {17, ConfigKind::kSwitch, &DoorConfig::logoff_enabled, nullptr, "E"},
    {18, ConfigKind::kText, &DoorConfig::tape_command, nullptr,
     "EZTAPE Restore /w 0 /m 0 /k 0 /t D:\\TEMP\\ /s \\BACKUP\\F$"},
    {19, ConfigKind::kSwitch, &DoorConfig::tape_enabled, nullptr, "D"},
    {20, ConfigKind::kPath, &DoorConfig::tape_directory, nullptr, "D:\\TEMP\\"},
    {21, ConfigKind::kInteger, nullptr, &DoorConfig::areas_per_line, "3"},
    {22, ConfigKind::kFlag, &DoorConfig::upload_flag, nullptr, "XX"},
    {23, ConfigKind::kSwitch, &DoorConfig::private_uploads, nullptr, "E"},
    {24, ConfigKind::kInteger, nullptr, &DoorConfig::node_number, "1"},
    {25, ConfigKind::kPath, &DoorConfig::private_upload_dir, nullptr, "D:\\DL\\PRIVATE\\"},
}};

namespace {

// Fills *config step by step and may leave it half filled on an error; ReadDoorConfig clears it
// then.
Status ParseDoorConfig(std::string_view contents, DoorConfig* config) {
  *config = DoorConfig();
  std::vector<std::string_view> raw = SplitLines(contents, kDoorConfigLineCount);
  if (static_cast<int>(raw.size()) < kDoorConfigLineCount) {
    return Status::Error("only " + std::to_string(raw.size()) + " of 25 lines",
                         static_cast<int>(raw.size()) + 1);
  }
  std::array<std::string, kDoorConfigLineCount> line;
  for (int i = 0; i < kDoorConfigLineCount; ++i) {
    // The length is measured before trimming, so surrounding blanks count towards the limit;
    // exactly 32767 bytes still passes.
    if (raw[i].size() > kMaxConfigLineLength) {
      return Status::Error("line longer than " + std::to_string(kMaxConfigLineLength) +
                                   " characters",
                               i + 1);
    }
    line[i] = Trim(raw[i]);
  }
  Status status;
  // Keeps the first failure and skips the integers after it. As the table is in file order, the
  // lowest offending line is the one reported.
  auto integer = [&](int number, int16_t* value) {
    if (!status.ok()) return;
    if (!LeadingInt16(line[number - 1], value)) {
      status = Status::Error("number out of the 16-bit range", number);
    }
  };
  DoorConfig& c = *config;
  for (const DoorConfigField& field : kDoorConfigFields) {
    if (field.kind == ConfigKind::kInteger) {
      integer(field.line, &(c.*field.number));
    } else {
      c.*field.text = line[field.line - 1];
    }
  }
  // A bad integer is therefore reported ahead of a path that is too short, even though the path
  // may stand on an earlier line.
  if (!status.ok()) return status;

  // Has to run before the splits below, which cut off the last character on the assumption that it
  // is the "\".
  for (const DoorConfigField& field : kDoorConfigFields) {
    if (field.kind == ConfigKind::kPath) c.*field.text = WithBackslash(c.*field.text);
  }
  // The drive/directory split needs at least "X:\".
  if (c.bbs_path.size() < 3) return Status::Error("BBS path too short", 1);
  if (c.upload_path.size() < 3) return Status::Error("upload path too short", 3);
  c.bbs_drive = c.bbs_path.substr(0, 2);
  // From "C:\BBS\", 7 characters, this takes 4 starting at index 2, giving "\BBS"; a bare "C:\"
  // gives "". The minimum of 3 checked above keeps the unsigned subtraction from wrapping round.
  c.bbs_dir = c.bbs_path.substr(2, c.bbs_path.size() - 3);
  c.upload_drive = c.upload_path.substr(0, 2);
  c.upload_dir = c.upload_path.substr(2, c.upload_path.size() - 3);

  // The results can be ignored because a rejected flag leaves set and number at 0, which is how
  // DoorConfig marks an unrecognised one. The setting's text is kept as written.
  ParseFlag(c.ratio_exempt_flag, &c.ratio_exempt_flag_set, &c.ratio_exempt_flag_number);
  ParseFlag(c.download_flag, &c.download_flag_set, &c.download_flag_number);
  ParseFlag(c.upload_flag, &c.upload_flag_set, &c.upload_flag_number);
  ParseTime(c.download_hours_start, &c.download_hours_start_hour, &c.download_hours_start_minute);
  ParseTime(c.download_hours_end, &c.download_hours_end_hour, &c.download_hours_end_minute);
  return Status::Ok();
}

}  // namespace

// Callers get either a complete configuration or a default-constructed one, so the status must be
// checked before the values are used.
Status ReadDoorConfig(std::string_view contents, DoorConfig* config) {
  Status status = ParseDoorConfig(contents, config);
  if (!status.ok()) *config = DoorConfig();
  return status;
}

// Text kinds come back as `config` holds them, so a path from a loaded configuration already
// includes its final "\".
std::string ConfigFieldText(const DoorConfig& config, const DoorConfigField& field) {
  if (field.kind == ConfigKind::kInteger) return IntToText(config.*field.number);
  return config.*field.text;
}

std::array<std::string, kDoorConfigLineCount> DoorConfigLines(const DoorConfig& c) {
  std::array<std::string, kDoorConfigLineCount> lines;
  for (const DoorConfigField& field : kDoorConfigFields) {
    // The slot comes from field.line, not from the row's place in the table, so each value lands
    // on its own line.
    lines[field.line - 1] = ConfigFieldText(c, field);
  }
  return lines;
}

std::string WriteConfigLines(const std::array<std::string, kDoorConfigLineCount>& lines) {
  std::string out;
  for (const std::string& value : lines) {
    // An empty value still gets its CR LF. Leaving the line out would move every later setting up
    // by one, since position is the only thing that identifies it.
    out += Trim(value);
    out += "\r\n";
  }
  return out;
}

// The result can have fewer than 25 entries, so check its size before indexing.
std::vector<std::string> ReadConfigLines(std::string_view contents) {
  std::vector<std::string> lines;
  for (std::string_view raw : SplitLines(contents, kDoorConfigLineCount)) lines.push_back(Trim(raw));
  return lines;
}

// Only the 25 settings are written. The derived fields are left out, and ReadDoorConfig works them
// out again.
std::string WriteDoorConfig(const DoorConfig& config) {
  return WriteConfigLines(DoorConfigLines(config));
}

DoorConfig DefaultDoorConfig() {
  DoorConfig c;
  for (const DoorConfigField& field : kDoorConfigFields) {
    if (field.kind == ConfigKind::kInteger) {
      // The result is not checked because the defaults are constants well within 16 bits, the
      // largest being 2400.
      LeadingInt16(field.default_value, &(c.*field.number));
    } else {
      c.*field.text = std::string(field.default_value);
    }
  }
  return c;
}

// Scanning stays on for an empty or unexpected value, and only "D" turns it off. The other
// switches work the opposite way: anything but "E", a lower-case "e" included, means off.
bool VirusScanOn(const DoorConfig& config) { return config.virus_scan != "D"; }
bool HotKeysOn(const DoorConfig& config) { return config.hot_keys == "E"; }
bool LogoffEnabled(const DoorConfig& config) { return config.logoff_enabled == "E"; }
bool TapeEnabled(const DoorConfig& config) { return config.tape_enabled == "E"; }
bool PrivateUploadsOn(const DoorConfig& config) { return config.private_uploads == "E"; }

// Not the opposite of ParseFlag: "Z9" fails both, so it counts as a configured flag that nobody
// holds.
bool NoFlagConfigured(std::string_view flag) { return flag.empty() || flag == "XX"; }

// Both outputs are zeroed before the first check, so every false return leaves them at 0. "D2"
// gives set 4 and number 2.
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
  // ParseFlag has limited set to 1-4, so the index stays inside the array. For "B3" this is the
  // second string, and the third character in it decides.
  const std::string& held = user_flag_strings[set - 1];
  // The length is tested first, so a string too short to reach the flag's position means not held.
  // Only an upper-case "X" counts.
  return static_cast<int>(held.size()) >= number && held[number - 1] == 'X';
}

}  // namespace qelmo
