// The drop files today's hosts write (tests/fixtures/hosts), each read by
// its reader: the caller's name, level, time, graphics and line, the host
// recognised, and each counter either given or marked as not given.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "door/drop_files/drop_file.h"

namespace qelmo {
namespace {

std::string Fixture(const std::string& relative) {
  std::ifstream in(std::string(QELMO_SOURCE_DIR) + "/tests/fixtures/hosts/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using Count = std::optional<int32_t>;
constexpr std::nullopt_t kNone = std::nullopt;

struct HostCase {
  const char* file;
  DropFormat format;
  DropHost host;
  const char* first_name;  // the name the door shows: first_name + " " + last_name for DORINFO
  const char* last_name;
  const char* security;
  int32_t seconds;
  const char* graphics;
  int comm_port;
  // DOOR32.SYS: comm type and handle; -2 when the file hands over no line.
  int comm_type = -2;
  int64_t handle = 0;
  Count uploads = kNone, downloads = kNone, upload_k = kNone, download_k = kNone, k_today = kNone,
        daily_limit = kNone;
  bool limit_is_remaining = false;
  std::optional<int32_t> baud = kNone;
};
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.file; }

class HostDropFileTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostDropFileTest, ReadsWhatTheHostWrote) {
  const HostCase& c = GetParam();
  const std::string text = Fixture(c.file);
  ASSERT_FALSE(text.empty()) << c.file;
  EXPECT_EQ(DropFormatOf(c.file, text), c.format);
  // The contents alone say the same where the name says nothing.
  EXPECT_EQ(DropFormatOf("DROP.TXT", text), c.format);
  DropFile d;
  DropProblem problem;
  ASSERT_EQ(ParseDropFileAs(c.format, text, &d, &problem), DropFileStatus::kOk)
      << DescribeDropProblem(c.file, problem);
  EXPECT_EQ(d.format, c.format);
  EXPECT_EQ(d.host, c.host) << DropHostName(d.host);
  EXPECT_EQ(d.first_name, c.first_name);
  EXPECT_EQ(d.last_name, c.last_name);
  EXPECT_EQ(d.security_text, c.security);
  EXPECT_EQ(d.time_allowed, c.seconds);
  EXPECT_EQ(d.graphics, c.graphics);
  EXPECT_EQ(d.comm_port, c.comm_port);
  if (c.comm_type == -2) {
    EXPECT_FALSE(d.handed_line.has_value());
  } else {
    ASSERT_TRUE(d.handed_line.has_value());
    EXPECT_EQ(d.handed_line->comm_type, c.comm_type);
    EXPECT_EQ(d.handed_line->handle, c.handle);
  }
  EXPECT_EQ(d.counts.uploads, c.uploads);
  EXPECT_EQ(d.counts.downloads, c.downloads);
  EXPECT_EQ(d.counts.upload_k, c.upload_k);
  EXPECT_EQ(d.counts.download_k, c.download_k);
  EXPECT_EQ(d.counts.k_today, c.k_today);
  EXPECT_EQ(d.counts.daily_limit_k, c.daily_limit);
  EXPECT_EQ(d.counts.daily_limit_is_remaining, c.limit_is_remaining);
  if (c.baud) {
    EXPECT_EQ(d.baud, c.baud);
  }
}

using F = DropFormat;
using H = DropHost;

HostCase Door32(const char* file, H host, const char* name, const char* level, int32_t seconds, int type,
                int64_t handle, int32_t baud, int comm_port = 0) {
  HostCase c{file, F::kDoor32, host, name, "", level, seconds, "1", comm_port};
  c.comm_type = type;
  c.handle = handle;
  c.baud = baud;
  return c;
}

HostCase DoorSys(const char* file, H host, const char* name, const char* level, int32_t seconds, const char* graphics,
                 int comm_port, int32_t baud) {
  HostCase c{file, F::kDoorSys, host, name, "", level, seconds, graphics, comm_port};
  c.baud = baud;
  return c;
}

HostCase WithCounts(HostCase c, Count uploads, Count downloads, Count upload_k, Count download_k, Count k_today,
                    Count limit, bool remaining = false) {
  c.uploads = uploads;
  c.downloads = downloads;
  c.upload_k = upload_k;
  c.download_k = download_k;
  c.k_today = k_today;
  c.daily_limit = limit;
  c.limit_is_remaining = remaining;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostDropFileTest,
    ::testing::Values(
        // DOOR32.SYS: the alias, as written; WWIV's line 9 is seconds.
        Door32("synchronet/socket-door/DOOR32.SYS", H::kSynchronet, "democ", "50", 2700, 2, 5, 38400),
        Door32("synchronet/stdio-door/DOOR32.SYS", H::kSynchronet, "democ", "50", 2700, 0, -1, 38400),
        Door32("enigma/door32.sys", H::kUnknown, "democ", "30", 546 * 60, 2, -1, 115200),
        Door32("wwiv/door32.sys", H::kWwiv, "DEMOC", "50", 2640, 0, 5, 19200),
        Door32("maximus/door32.sys", H::kMaximus, "democ", "50", 46 * 60, 2, 5, 57600),
        Door32("mbse/native/door32.sys", H::kUnknown, "democ", "50", 2700, 0, 0, 0, -1),
        Door32("mbse/comport/door32.sys", H::kUnknown, "democ", "50", 2700, 1, 1, 57600),
        // DOOR.SYS: line 10 as written, seconds from line 18, and each
        // host's figures as far as it fills them.
        WithCounts(DoorSys("synchronet/door-sys/DOOR.SYS", H::kSynchronet, "democ", "50", 2700, "1", 0, 38400), 5,
                   20, 800, 2500, 120, 1000, true),
        WithCounts(DoorSys("enigma/DOOR.SYS", H::kEnigma, "Demo Caller", "30", 15360, "1", 0, 57600), kNone, kNone,
                   800, 2500, kNone, kNone),
        WithCounts(DoorSys("wwiv/door.sys", H::kWwiv, "Demo Caller", "50", 2640, "1", 0, 19200), 5, 20, 800, 2500,
                   kNone, kNone),
        WithCounts(DoorSys("maximus/Door.Sys", H::kMaximus, "democ", "50", 2700, "1", 4, 57600), kNone, kNone,
                   kNone, kNone, kNone, kNone),
        WithCounts(DoorSys("mbse/native/door.sys", H::kMbse, "Demo Caller", "50", 2700, "1", -1, 0), 5, 20, 800,
                   2500, kNone, 1000),
        WithCounts(DoorSys("mbse/comport/door.sys", H::kMbse, "Demo Caller", "50", 2700, "1", 0, 57600), 5, 20, 800,
                   2500, kNone, 1000),
        // DORINFO: the names ProperCased; ENiGMA's 2 is ANSI colour and its
        // repeated first word no last name.
        HostCase{"synchronet/dorinfo/DORINFO1.DEF", F::kDorinfo, H::kUnknown, "Democ", "", "50", 2700, "1", 0},
        HostCase{"enigma/DORINFO2.DEF", F::kDorinfo, H::kEnigma, "Democ", "", "30", 546 * 60, "1", 0},
        HostCase{"wwiv/dorinfo1.def", F::kDorinfo, H::kUnknown, "Democ", "", "50", 2640, "1", 0},
        HostCase{"maximus/Dorinfo1.Def", F::kDorinfo, H::kUnknown, "Democ", "", "50", 2760, "1", 4},
        HostCase{"mbse/native/dorinfo1.def", F::kDorinfo, H::kUnknown, "Demo", "Caller", "50", 2700, "1", -1},
        HostCase{"mbse/comport/dorinfo1.def", F::kDorinfo, H::kUnknown, "Demo", "Caller", "50", 2700, "1", 0}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.file; *p != '\0'; ++p) {
        name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ? *p : '_';
      }
      return name;
    });

// Maximus NG's line 14 is a binary hash: with a CR in it (the fixture), or
// with an LF in it, which adds a physical line, the lines after it are
// still found.
TEST(DoorSysTest, LineFourteenMayHoldLineEnds) {
  const std::string text = Fixture("maximus/Door.Sys");
  const size_t line14 = text.find("555-555-0100\n555-555-0100\n") + 26;
  const size_t line15 = text.find('\n', line14) + 1;
  const std::string passwords[] = {"\n", "ab\ncd\n\r\nef\n\n", "\r\r\r", ""};
  for (const std::string& password : passwords) {
    SCOPED_TRACE(testing::PrintToString(password));
    std::string changed = text.substr(0, line14) + password + text.substr(line15 - 1);
    DropFile d;
    DropProblem problem;
    ASSERT_EQ(ParseDropFileAs(DropFormat::kDoorSys, changed, &d, &problem), DropFileStatus::kOk)
        << DescribeDropProblem("Door.Sys", problem);
    EXPECT_EQ(d.security_text, "50");
    EXPECT_EQ(d.time_allowed, 2700);
    EXPECT_EQ(d.graphics, "1");
    EXPECT_EQ(d.host, DropHost::kMaximus);
  }
}

}  // namespace
}  // namespace qelmo
