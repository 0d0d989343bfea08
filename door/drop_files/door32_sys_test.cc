#include "door/drop_files/door32_sys.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace qelmo {
namespace {

std::vector<std::string> Lines() {
  return {"2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "7", "Demo Caller", "democ", "50", "45", "1",
          "2"};
}

std::string Join(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// A file the door cannot read names the line and what belongs there.
TEST(Door32SysTest, RefusedFilesNameTheLine) {
  struct Case {
    int line;
    std::string value;  // "" with line 0: the file cut after 9 lines
    int problem_line;
    const char* expected;
  };
  const Case cases[] = {
      {1, "3", 1, "the comm type 0, 1 or 2"},
      {1, "telnet", 1, "the comm type 0, 1 or 2"},
      {2, "-2", 2, "a descriptor, or -1"},
      {2, "fd5", 2, "a descriptor, or -1"},
      {3, "fast", 3, "the line speed"},
      {8, "", 8, "the security level"},
      {9, "45 min", 9, "the minutes left"},
      {10, "RIP", 10, "the emulation 0-4, ANSI or ASCII"},
      {10, "5", 10, "the emulation 0-4, ANSI or ASCII"},
      {0, "", 10, "one of the 11 lines of a DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines();
    if (c.line == 0) {
      lines.resize(9);
    } else {
      lines[static_cast<size_t>(c.line - 1)] = c.value;
    }
    DropFile d;
    DropProblem problem;
    EXPECT_EQ(ParseDoor32Sys(Join(lines), &d, &problem), DropFileStatus::kBadContents) << c.line << c.value;
    EXPECT_EQ(problem.line, c.problem_line) << c.value;
    EXPECT_EQ(problem.expected, c.expected);
    EXPECT_FALSE(d.loaded);
  }
  std::vector<std::string> nameless = Lines();
  nameless[5] = nameless[6] = "  ";
  DropFile d;
  DropProblem problem;
  EXPECT_EQ(ParseDoor32Sys(Join(nameless), &d, &problem), DropFileStatus::kBadContents);
  EXPECT_EQ(DescribeDropProblem("/sbbs/node2/DOOR32.SYS", problem),
            "/sbbs/node2/DOOR32.SYS line 7: expected the caller's name, found \"  \"");
}

TEST(Door32SysTest, LinesAndHandles) {
  struct Case {
    const char* type;
    const char* handle;
    const char* port_text;  // what the console sees
    const char* line4;
    DropHost host;
  };
  const Case cases[] = {
      {"2", "5", "COM1", "Synchronet BBS for Linux  Version 3.22a", DropHost::kSynchronet},
      {"2", "-1", "COM1", "Demo BBS", DropHost::kUnknown},
      {"0", "-1", "COM1", "Demo BBS", DropHost::kUnknown},
      {"0", "7", "COM1", "WWIV 5.9.0", DropHost::kWwiv},
      {"0", "0", "COM0", "Demo BBS", DropHost::kUnknown},  // local: nothing handed over
      {"1", "3", "COM3", "Demo BBS", DropHost::kUnknown},  // a serial port by number
      {"1", "1234", "COM1", "Demo BBS", DropHost::kUnknown},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines();
    lines[0] = c.type;
    lines[1] = c.handle;
    lines[3] = c.line4;
    DropFile d;
    ASSERT_EQ(ParseDoor32Sys(Join(lines, "\r\n") + "\x1a", &d), DropFileStatus::kOk) << c.type << c.handle;
    EXPECT_EQ(d.com_port_text, c.port_text) << c.type << c.handle;
    EXPECT_EQ(d.host, c.host);
    EXPECT_EQ(d.handed_line->handle, std::stoll(c.handle));
    // WWIV's line 9 is seconds, everybody else's minutes.
    EXPECT_EQ(d.time_allowed, c.host == DropHost::kWwiv ? 45 : 2700);
  }
}

// The minutes left as the largest figure the line can hold: the time comes
// out saturated, never overflowed on the way to seconds.
TEST(Door32SysTest, HugeMinutesSaturate) {
  for (const char* minutes : {"200223920222222201", "999999999999999999", "-999999999999999999"}) {
    std::vector<std::string> lines = Lines();
    lines[8] = minutes;
    DropFile d;
    ASSERT_EQ(ParseDoor32Sys(Join(lines, "\r\n"), &d), DropFileStatus::kOk) << minutes;
    EXPECT_EQ(d.time_allowed, minutes[0] == '-' ? INT32_MIN : INT32_MAX) << minutes;
  }
}

TEST(Door32SysTest, NamesGraphicsAndSpeed) {
  std::vector<std::string> lines = Lines();
  lines[6] = "";
  lines[9] = "ascii";
  lines[2] = "0";
  DropFile d;
  ASSERT_EQ(ParseDoor32Sys(Join(lines), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.user_name, "Demo Caller");  // no alias: the real name
  EXPECT_EQ(d.graphics, "0");
  EXPECT_EQ(d.host, DropHost::kSynchronet);  // line 4 wins over the word on line 10
  EXPECT_EQ(d.baud, 0);
  EXPECT_EQ(d.speed_text, "0 BAUD");
  for (const char* emulation : {"1", "2", "3", "4", "ANSI", "Ansi"}) {
    lines[9] = emulation;
    ASSERT_EQ(ParseDoor32Sys(Join(lines), &d), DropFileStatus::kOk);
    EXPECT_EQ(d.graphics, "1") << emulation;
  }
  lines[6] = std::string(400, 'x');
  ASSERT_EQ(ParseDoor32Sys(Join(lines), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.user_name.size(), 255u);
  // No escape sequence or control byte reaches a log through a name.
  lines[6] = std::string("\x1b[2Jevil\x07 one\x7f", 15);
  ASSERT_EQ(ParseDoor32Sys(Join(lines), &d), DropFileStatus::kOk);
  EXPECT_EQ(d.user_name, "[2Jevil  one");
}

}  // namespace
}  // namespace qelmo
