/*
 * Checks the DOOR.SYS reader and the line replacer on texts built in memory. A test starts from
 * the 52 lines of Lines(), changes the few it is about, lets Join() add the line ends and passes
 * the text on, so a failure points at the changed lines. Vector indexes are one below the line
 * numbers used in the replacements and in DropProblem.
 */
#include "door/drop_files/door_sys.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace qelmo {
namespace {

// A 52-line DOOR.SYS of no known host.
std::vector<std::string> Lines() {
  std::vector<std::string> l(52, "0");
  l[0] = "COM2:";
  l[1] = "19200";
  l[9] = "Jane Caller";
  l[10] = "Springfield";
  l[13] = "secret";
  l[14] = "40";
  l[16] = "05/31/24";
  l[17] = "1800";
  l[18] = "30";
  l[19] = "NG";
  l[22] = "1,2,3";
  // From here on the user number and the counts all differ, so a figure taken from the wrong line
  // shows up.
  l[25] = "12";
  l[27] = "3";
  l[28] = "9";
  l[29] = "150";
  l[30] = "700";
  l[35] = "jane";
  l[36] = "00:00";
  l[47] = "111";
  l[48] = "222";
  return l;
}

std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

TEST(DoorSysTest, AnyOtherHostIsTakenAtFaceValue) {
  DropFile d;
  ASSERT_EQ(ParseDoorSys(Join(Lines()), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.host, DropHost::kUnknown);
  EXPECT_EQ(d.comm_port, 1);
  EXPECT_EQ(d.com_port_text, "COM2");
  EXPECT_EQ(d.user_name, "Jane Caller");
  EXPECT_EQ(d.alias, "jane");
  EXPECT_EQ(d.security_text, "40");
  EXPECT_EQ(d.time_allowed, 1800);
  EXPECT_EQ(d.graphics, "0");
  EXPECT_EQ(d.last_call_date, "05-31-24");
  EXPECT_EQ(d.user_number, 12);
  EXPECT_EQ(d.counts.uploads, 3);
  EXPECT_EQ(d.counts.downloads, 9);
  EXPECT_EQ(d.counts.k_today, 150);
  EXPECT_EQ(d.counts.daily_limit_k, 700);
  EXPECT_FALSE(d.counts.daily_limit_is_remaining);
  EXPECT_EQ(d.counts.upload_k, 111);
  EXPECT_EQ(d.counts.download_k, 222);
  EXPECT_FALSE(d.flags.has_value());

  // A lone CR inside a line of an LF file stays in the line, but not in a name.
  std::vector<std::string> cr = Lines();
  cr[9] = "Jane\rCaller";
  ASSERT_EQ(ParseDoorSys(Join(cr, "\n"), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.user_name, "Jane Caller");

  // The 31-line form has no K totals; a count that is no number is not given.
  std::vector<std::string> gap = Lines();
  gap.resize(31);
  gap[28] = "many";
  ASSERT_EQ(ParseDoorSys(Join(gap, "\n"), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.counts.downloads, std::nullopt);
  EXPECT_EQ(d.counts.upload_k, std::nullopt);
  EXPECT_EQ(d.counts.daily_limit_k, 700);
}

TEST(DoorSysTest, TimeFromSecondsOrMinutes) {
  struct Case {
    const char* seconds;
    const char* minutes;
    int32_t time_allowed;
  };
  // 32767 is the cap, not a time, so the minutes decide: 600 * 60 = 36000. An "x" on either line
  // leaves the other to be used.
  const Case cases[] = {{"1800", "30", 1800}, {"32767", "600", 36000}, {"x", "30", 1800}, {"90", "x", 90},
                       // 18 digits of minutes: saturated, not overflowed into seconds
                       {"x", "200223920222222201", INT32_MAX}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines();
    lines[17] = c.seconds;
    lines[18] = c.minutes;
    DropFile d;
    ASSERT_EQ(ParseDoorSys(Join(lines), &d), DropFileStatus::kOk);
    EXPECT_EQ(d.time_allowed, c.time_allowed) << c.seconds << " " << c.minutes;
  }
}

TEST(DoorSysTest, SynchronetFlagsAreTheLettersInPlace) {
  std::vector<std::string> lines = Lines();
  lines[22] = std::string("A") + std::string(7, ' ') + "I" + std::string(16, ' ') + "Z";
  DropFile d;
  ASSERT_EQ(ParseDoorSys(Join(lines), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.host, DropHost::kSynchronet);
  ASSERT_TRUE(d.flags.has_value());
  EXPECT_EQ((*d.flags)[0], 0x01);  // A: set A flag 1
  EXPECT_EQ((*d.flags)[1], 0x01);  // I: set B flag 1
  EXPECT_EQ((*d.flags)[2], 0x00);
  EXPECT_EQ((*d.flags)[3], 0x02);  // Z: set D flag 2
  EXPECT_TRUE(d.counts.daily_limit_is_remaining);
  lines[22] = "B" + std::string(25, ' ');  // B out of place: not Synchronet's
  ASSERT_EQ(ParseDoorSys(Join(lines), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.host, DropHost::kUnknown);
}

TEST(DoorSysTest, RefusedFilesNameTheLine) {
  struct Case {
    int line;
    const char* value;
    int problem_line;
    const char* expected;
  };
  const Case cases[] = {
      {1, "COM1", 0, ""},  // WWIV's form: fine
      {1, "PORT1:", 1, "COMn: (COM0: for a local session)"},
      {20, "ANSI", 20, "GR, NG or 7E (with the security level on line 15)"},
      {15, "high", 20, "GR, NG or 7E (with the security level on line 15)"},
      {19, "", 0, ""},  // seconds on line 18 are enough
      {10, " ", 10, "the caller's name"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines();
    lines[static_cast<size_t>(c.line - 1)] = c.value;
    DropFile d;
    DropProblem problem;
    const DropFileStatus status = ParseDoorSys(Join(lines), &d, &problem);
    if (c.problem_line == 0) {
      EXPECT_EQ(status, DropFileStatus::kOk) << c.line << c.value;
      continue;
    }
    EXPECT_EQ(status, DropFileStatus::kBadContents) << c.line << c.value;
    EXPECT_EQ(problem.line, c.problem_line);
    EXPECT_EQ(problem.expected, c.expected);
  }
  std::vector<std::string> short_file = Lines();
  short_file.resize(12);
  DropProblem problem;
  DropFile d;
  EXPECT_EQ(ParseDoorSys(Join(short_file), &d, &problem), DropFileStatus::kBadContents);
  // Twelve lines are there, so the first missing one is named.
  EXPECT_EQ(problem.line, 13);
}

TEST(DoorSysTest, ReplacedLinesLeaveEveryOtherByte) {
  for (const char* end : {"\r\n", "\n"}) {
    const std::string text = Join(Lines(), end) + "\x1a";
    DoorSysLayout layout;
    ASSERT_TRUE(LayOutDoorSys(text, &layout));
    EXPECT_EQ(layout.line_end, end);
    // The replacements are out of order and two are shorter than the old text ("60" for "1800"),
    // so the result is right only if the layout's offsets are applied to the original text.
    const std::string changed = ReplaceDoorSysLines(text, layout, {{30, "999"}, {18, "60"}, {19, "1"}});
    std::vector<std::string> want = Lines();
    want[17] = "60";
    want[18] = "1";
    want[29] = "999";
    EXPECT_EQ(changed, Join(want, end) + "\x1a");
  }
}

}  // namespace
}  // namespace qelmo
