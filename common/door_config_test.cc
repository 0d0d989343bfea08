/*
 * Checks the configuration reader, writer, field table and flag helpers, mostly against one valid
 * 25-line sample. SampleLines supplies the values, Join turns them into file bytes with a chosen
 * line end, and MustRead parses those bytes, so a test can depart from a good file in a single
 * respect. LineTest replaces one line and looks at the parsed result or at the line number
 * reported; the other tests cover line counts, line ends, round trips and defaults. Each test
 * builds its own data, so their order does not matter.
 */
#include "common/door_config.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qelmo {
namespace {

// A typical configuration file, one value per line, as the editor writes it.
std::vector<std::string> SampleLines() {
  return {"C:\\BBS",     "Test BBS", "D:\\UPLOAD\\", "C:\\BBS\\SYSTEM.LOG", "Zipster",
          "D2",          "10",       "3",            "A1",                  "E",
          "ZIP",         "E",        "1",            "2400",                "00:01",
          "23:59",       "E",        "EZTAPE F$",    "D",                   "D:\\TEMP",
          "3",           "XX",       "E",            "1",                   "D:\\DL\\PRIVATE\\"};
}

// The line end follows the last line too; a test that needs an unterminated file has to cut it
// off.
std::string Join(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += end;
  }
  return out;
}

// Uses EXPECT because gtest's ASSERT macros need a void function. After a failed read the calling
// test therefore carries on, with the default-constructed configuration the reader leaves.
DoorConfig MustRead(const std::string& contents) {
  DoorConfig config;
  Status status = ReadDoorConfig(contents, &config);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return config;
}

TEST(DoorConfigTest, ReadsEveryField) {
  DoorConfig c = MustRead(Join(SampleLines()));
  // The sample holds "C:\BBS". The backslash is appended first, then the drive is the first two
  // characters and the directory is the rest without its final backslash.
  EXPECT_EQ(c.bbs_path, "C:\\BBS\\");
  EXPECT_EQ(c.bbs_drive, "C:");
  EXPECT_EQ(c.bbs_dir, "\\BBS");
  EXPECT_EQ(c.bbs_name, "Test BBS");
  EXPECT_EQ(c.upload_path, "D:\\UPLOAD\\");
  EXPECT_EQ(c.upload_drive, "D:");
  EXPECT_EQ(c.upload_dir, "\\UPLOAD");
  EXPECT_EQ(c.bbs_log_file, "C:\\BBS\\SYSTEM.LOG");
  EXPECT_EQ(c.archive_viewer_command, "Zipster");
  EXPECT_EQ(c.ratio_exempt_flag, "D2");
  // D is the fourth letter, so "D2" gives set 4 and number 2.
  EXPECT_EQ(c.ratio_exempt_flag_set, 4);
  EXPECT_EQ(c.ratio_exempt_flag_number, 2);
  EXPECT_EQ(c.ratio_k_per_k, 10);
  EXPECT_EQ(c.downloads_before_ratio_check, 3);
  EXPECT_EQ(c.download_flag_set, 1);
  EXPECT_EQ(c.download_flag_number, 1);
  EXPECT_EQ(c.upload_flag, "XX");
  EXPECT_EQ(c.upload_flag_set, 0);
  EXPECT_EQ(c.archive_extension, "ZIP");
  EXPECT_EQ(c.upload_credit_multiplier, 1);
  EXPECT_EQ(c.minimum_baud, 2400);
  // The text stays as written beside the parsed hour and minute, so the writer can give it back
  // unchanged.
  EXPECT_EQ(c.download_hours_start, "00:01");
  EXPECT_EQ(c.download_hours_start_hour, 0);
  EXPECT_EQ(c.download_hours_start_minute, 1);
  EXPECT_EQ(c.download_hours_end_hour, 23);
  EXPECT_EQ(c.download_hours_end_minute, 59);
  EXPECT_EQ(c.tape_command, "EZTAPE F$");
  EXPECT_EQ(c.tape_directory, "D:\\TEMP\\");
  EXPECT_EQ(c.areas_per_line, 3);
  EXPECT_EQ(c.node_number, 1);
  EXPECT_EQ(c.private_upload_dir, "D:\\DL\\PRIVATE\\");
  // The sample has "E" here, but scanning is on for whatever is not exactly "D"; the switches
  // below need exactly "E".
  EXPECT_TRUE(VirusScanOn(c));
  EXPECT_TRUE(HotKeysOn(c));
  EXPECT_TRUE(LogoffEnabled(c));
  EXPECT_FALSE(TapeEnabled(c));
  EXPECT_TRUE(PrivateUploadsOn(c));
}

// One line changed from the sample, and what must come of it.
struct LineCase {
  // Also becomes the generated test's name, so it must be unique and hold only characters gtest
  // accepts in names.
  const char* name;
  int line;  // 1-based
  // A std::string, not a C string, so that a case can carry a NUL byte.
  std::string value;
  bool ok;
  // May be null; it runs only for a case whose read is expected to succeed.
  std::function<void(const DoorConfig&)> check;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LineCase.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, Applies) {
  const LineCase& c = GetParam();
  std::vector<std::string> lines = SampleLines();
  lines[c.line - 1] = c.value;
  DoorConfig config;
  Status status = ReadDoorConfig(Join(lines), &config);
  // Stops the test on a mismatch, since the branches below rely on the read having gone as the
  // case says.
  ASSERT_EQ(status.ok(), c.ok) << status.reason();
  if (!c.ok) {
    EXPECT_EQ(status.line(), c.line);
    EXPECT_EQ(config.bbs_name, "") << "a failed read leaves nothing behind";
  } else if (c.check) {
    c.check(config);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    testing::Values(
        LineCase{"BlanksAroundSwitch", 12, "  E \t", true,
                 [](const DoorConfig& c) { EXPECT_TRUE(HotKeysOn(c)); }},
        LineCase{"LowerCaseEKeepsScanOn", 10, "e", true,
                 [](const DoorConfig& c) { EXPECT_TRUE(VirusScanOn(c)); }},
        LineCase{"UpperDTurnsScanOff", 10, "D", true,
                 [](const DoorConfig& c) { EXPECT_FALSE(VirusScanOn(c)); }},
        LineCase{"LowerDLeavesScanOn", 10, "d", true,
                 [](const DoorConfig& c) { EXPECT_TRUE(VirusScanOn(c)); }},
        LineCase{"LowerCaseELeavesHotKeysOff", 12, "e", true,
                 [](const DoorConfig& c) { EXPECT_FALSE(HotKeysOn(c)); }},
        LineCase{"TapeOn", 19, "E", true, [](const DoorConfig& c) { EXPECT_TRUE(TapeEnabled(c)); }},
        LineCase{"BaudWithText", 14, "2400 baud", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.minimum_baud, 2400); }},
        LineCase{"EmptyInteger", 7, "", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.ratio_k_per_k, 0); }},
        LineCase{"NegativeInteger", 8, "-3", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.downloads_before_ratio_check, -3); }},
        LineCase{"IntegerBeyond16Bits", 14, "38400", false, nullptr},
        LineCase{"NodeBeyond16Bits", 24, "-40000", false, nullptr},
        LineCase{"PathWithBackslashUnchanged", 20, "D:\\TAPE\\", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.tape_directory, "D:\\TAPE\\"); }},
        LineCase{"BbsPathDriveOnly", 1, "C:", true,
                 [](const DoorConfig& c) {
                   // Exactly 3 characters, the shortest path accepted; removing the drive and the
                   // final backslash leaves an empty directory.
                   EXPECT_EQ(c.bbs_path, "C:\\");
                   EXPECT_EQ(c.bbs_drive, "C:");
                   EXPECT_EQ(c.bbs_dir, "");
                 }},
        LineCase{"BbsPathTooShort", 1, "C", false, nullptr},
        LineCase{"BbsPathEmpty", 1, "", false, nullptr},
        LineCase{"UploadPathTooShort", 3, "  \\ ", false, nullptr},
        LineCase{"EmptyPrivateDirGetsBackslash", 25, "", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.private_upload_dir, "\\"); }},
        LineCase{"CommaAndQuotesArePartOfValue", 2, "\"My, BBS\"", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.bbs_name, "\"My, BBS\""); }},
        LineCase{"EmptyFlagIsNoFlag", 6, "", true,
                 [](const DoorConfig& c) {
                   EXPECT_TRUE(NoFlagConfigured(c.ratio_exempt_flag));
                   EXPECT_EQ(c.ratio_exempt_flag_set, 0);
                 }},
        LineCase{"LowerCaseFlagNotRecognised", 9, "a1", true,
                 [](const DoorConfig& c) {
                   // "a1" is not the same as no flag: it counts as configured but unrecognised, so
                   // even a user with every position of set A marked does not hold it.
                   EXPECT_FALSE(NoFlagConfigured(c.download_flag));
                   EXPECT_EQ(c.download_flag_set, 0);
                   EXPECT_FALSE(UserHoldsFlag({"XXXXXXXX", "", "", ""}, c.download_flag));
                 }},
        LineCase{"BadTimeIsMidnight", 15, "7:30", true,
                 [](const DoorConfig& c) {
                   // "7:30" has only four characters, so it cannot match hh:mm; the text survives
                   // while the parsed time falls to 00:00.
                   EXPECT_EQ(c.download_hours_start, "7:30");
                   EXPECT_EQ(c.download_hours_start_hour, 0);
                   EXPECT_EQ(c.download_hours_start_minute, 0);
                 }},
        LineCase{"HourOutOfRangeIsMidnight", 16, "25:10", true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.download_hours_end_minute, 0); }},
        LineCase{"NulBytesAreText", 2, std::string("a\0b", 3), true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.bbs_name, std::string("a\0b", 3)); }},
        LineCase{"LineOverLimit", 18, std::string(kMaxConfigLineLength + 1, 'x'), false, nullptr},
        LineCase{"LongLine", 18, std::string(kMaxConfigLineLength, 'x'), true,
                 [](const DoorConfig& c) { EXPECT_EQ(c.tape_command.size(), kMaxConfigLineLength); }}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(DoorConfigTest, LineCounts) {
  std::vector<std::string> lines = SampleLines();
  DoorConfig config;
  std::vector<std::string> short_lines(lines.begin(), lines.begin() + 24);
  Status status = ReadDoorConfig(Join(short_lines), &config);
  EXPECT_TRUE(status.error());
  // With 24 lines present, the error names the first one that is absent.
  EXPECT_EQ(status.line(), 25);
  EXPECT_TRUE(ReadDoorConfig("", &config).error());

  // The 25th line without a line end still counts.
  std::string no_final_end = Join(lines);
  // Removes the final CR LF, two bytes.
  no_final_end.resize(no_final_end.size() - 2);
  EXPECT_EQ(MustRead(no_final_end).private_upload_dir, "D:\\DL\\PRIVATE\\");

  // A 26th line and a 100 KB line after it are ignored.
  std::vector<std::string> long_lines = lines;
  long_lines.push_back("26th line");
  long_lines.push_back(std::string(100 * 1024, 'z'));
  EXPECT_EQ(MustRead(Join(long_lines)).node_number, 1);
}

TEST(DoorConfigTest, LineEnds) {
  const std::vector<std::string> lines = SampleLines();
  const DoorConfig crlf = MustRead(Join(lines));
  for (std::string_view end : {"\n", "\r"}) {
    DoorConfig other = MustRead(Join(lines, end));
    // Comparing the written text covers all 25 settings at once, though not the derived fields.
    EXPECT_EQ(WriteDoorConfig(other), WriteDoorConfig(crlf)) << "line end " << int(end[0]);
  }
  // An empty line between CR LF lines is a line: an empty line 2 shifts
  // nothing else, an extra blank line shifts everything below by one.
  std::string with_empty = Join(lines);
  with_empty.insert(with_empty.find("\r\n") + 2, "\r\n");
  DoorConfig shifted;
  ASSERT_TRUE(ReadDoorConfig(with_empty, &shifted).ok());
  EXPECT_EQ(shifted.bbs_name, "");
  EXPECT_EQ(shifted.upload_path, "Test BBS\\");
}

TEST(DoorConfigTest, WriterIsEditorFormat) {
  std::vector<std::string> lines = SampleLines();
  DoorConfig config = MustRead(Join(lines));
  // Set after the read, so the trimming seen below is the writer's own.
  config.bbs_name = "  Spaced  ";
  std::string written = WriteDoorConfig(config);
  EXPECT_EQ(written.substr(0, 22), "C:\\BBS\\\r\nSpaced\r\nD:\\UP");
  DoorConfig again = MustRead(written);
  EXPECT_EQ(WriteDoorConfig(again), written);
}

TEST(DoorConfigTest, FieldTableHoldsEachLineOnceInFileOrder) {
  for (int i = 0; i < kDoorConfigLineCount; ++i) {
    const DoorConfigField& field = kDoorConfigFields[i];
    EXPECT_EQ(field.line, i + 1);
    // Using a null member pointer is undefined, so the kind must reliably tell which of the two
    // pointers is set.
    EXPECT_EQ(field.kind == ConfigKind::kInteger, field.number != nullptr) << "line " << i + 1;
    EXPECT_EQ(field.kind != ConfigKind::kInteger, field.text != nullptr) << "line " << i + 1;
  }
}

TEST(DoorConfigTest, DefaultsAreTheEditorDefaults) {
  DoorConfig d = DefaultDoorConfig();
  std::string written = WriteDoorConfig(d);
  // The first and third paths have no final backslash here; it appears only once the text is read
  // back.
  EXPECT_EQ(written,
            "C:\\QuickPth\r\nYour BBS\r\nU/LPath\r\nC:\\QuickPth\\System.log\r\nZipster\r\n"
            "D2\r\n10\r\n3\r\nA1\r\nE\r\nZIP\r\nE\r\n1\r\n2400\r\n00:01\r\n23:59\r\nE\r\n"
            "EZTAPE Restore /w 0 /m 0 /k 0 /t D:\\TEMP\\ /s \\BACKUP\\F$\r\nD\r\nD:\\TEMP\\\r\n"
            "3\r\nXX\r\nE\r\n1\r\nD:\\DL\\PRIVATE\\\r\n");
  DoorConfig loaded = MustRead(written);
  EXPECT_EQ(loaded.bbs_path, "C:\\QuickPth\\");
  EXPECT_EQ(loaded.bbs_dir, "\\QuickPth");
  EXPECT_EQ(loaded.upload_path, "U/LPath\\");
  // The split goes by position and looks for no colon: "U/LPath\" gives "U/" and "LPath".
  EXPECT_EQ(loaded.upload_drive, "U/");
  EXPECT_EQ(loaded.upload_dir, "LPath");
}

TEST(DoorConfigTest, UserHoldsFlag) {
  // One string per set, A to D, with character n standing for number n; "C8" looks at the last
  // character of the third string.
  const std::array<std::string, 4> flags = {"X-X-----", "--------", "-------X", "-X------"};
  struct Case {
    const char* flag;
    bool held;
  } cases[] = {{"A1", true}, {"A2", false}, {"A3", true}, {"C8", true}, {"D2", true},
               {"D1", false}, {"XX", false}, {"", false}, {"A", false}, {"A9", false},
               {"A0", false}, {"E1", false}, {"a1", false}, {"D2x", true}};
  for (const Case& c : cases) EXPECT_EQ(UserHoldsFlag(flags, c.flag), c.held) << c.flag;
  // A short flag string holds nothing beyond its end.
  EXPECT_FALSE(UserHoldsFlag({"X", "", "", ""}, "A2"));
  EXPECT_TRUE(NoFlagConfigured("XX"));
  EXPECT_TRUE(NoFlagConfigured(""));
  // The match is exact, so "xx" is a configured flag that nobody holds, not the absence of one.
  EXPECT_FALSE(NoFlagConfigured("xx"));
}

// The editor reads what it wrote back line by line, whatever a line holds;
// a short file gives only its lines.
TEST(DoorConfigTest, ReadConfigLinesRoundTripsEditorOutput) {
  std::array<std::string, kDoorConfigLineCount> lines;
  for (int i = 0; i < kDoorConfigLineCount; ++i) lines[i] = "value " + std::to_string(i + 1);
  lines[1] = "Comma, BBS";
  lines[2] = "\"quoted\"";
  // The explicit length keeps the text after the NUL; without it the string would end at "nul".
  lines[3] = std::string("nul\0byte", 8);
  std::vector<std::string> read = ReadConfigLines(WriteConfigLines(lines));
  // Must stop the test on a wrong size, because the loop below indexes all 25 elements.
  ASSERT_EQ(read.size(), 25u);
  for (int i = 0; i < kDoorConfigLineCount; ++i) EXPECT_EQ(read[i], lines[i]) << i;
  // Mixes the three line ends: CR LF counts once, so no empty line appears before "d", and the
  // unterminated "d" is still a line.
  EXPECT_EQ(ReadConfigLines("  a  \nb\rc\r\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(ReadConfigLines("").empty());
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "x\r\n";
  EXPECT_EQ(ReadConfigLines(thirty).size(), 25u);
}

}  // namespace
}  // namespace qelmo
