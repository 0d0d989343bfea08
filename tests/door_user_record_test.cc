// End-to-end: the user record and the minutes the door hands on. A record
// changed by another writer while the door runs keeps that change past the
// session's end; an unlimited caller's minutes stay whole in the drop file
// and at the menu.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "door/console/door_exit.h"
#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

// Line 12 of the drop file as the door left it.
std::string MinutesLine(const FixtureBbs& bbs) {
  const std::string drop = bbs.ReadBbsFile("DORINFO1.DEF");
  const size_t end = drop.rfind("\r\n");
  const size_t start = end == std::string::npos ? std::string::npos : drop.rfind("\r\n", end - 1);
  return start == std::string::npos ? drop : drop.substr(start + 2, end - start - 2);
}

TEST(UserRecordTest, ChangeByAnotherWriterMidSessionSurvivesTheEnd) {
  for (const char* ending : {"r", "g"}) {
    SCOPED_TRACE(ending);
    FixtureBbs bbs;
    bbs.Write();
    DoorProcess door(bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();

    // While the door waits at the menu, another writer raises the counters.
    ExitInfoRecord changed;
    changed.bytes = bbs.ReadBbsFile("EXITINFO.BBS");
    ASSERT_EQ(changed.bytes.substr(kExitLastCallDateOffset, 8), "06-01-24");
    SetExitField(changed, ExitField16::kDownloads, 6);
    SetExitField(changed, ExitField16::kDownloadK, 730);
    SetExitField(changed, ExitField16::kKToday, 550);
    bbs.dir().Write("BBS/EXITINFO.BBS", changed.bytes);

    door.Send(ending);
    EXPECT_EQ(door.WaitForExit(), kExitNormal) << door.StderrText();
    const std::string after = bbs.ReadBbsFile("EXITINFO.BBS");
    EXPECT_TRUE(after == changed.bytes) << "the session end wrote an older copy of the record";
    ExitInfoRecord r{after};
    EXPECT_EQ(GetExitField(r, ExitField16::kDownloads), 6);
    EXPECT_EQ(GetExitField(r, ExitField16::kDownloadK), 730);
    EXPECT_EQ(GetExitField(r, ExitField16::kKToday), 550);
  }
}

struct MinutesCase {
  const char* name;
  const char* drop_minutes;
  const char* handed_on;  // regex for line 12 after start-up (a second may pass)
};
void PrintTo(const MinutesCase& c, std::ostream* os) { *os << c.name; }

class UnlimitedMinutesTest : public ::testing::TestWithParam<MinutesCase> {};

TEST_P(UnlimitedMinutesTest, StayWholeAndTheCallerGetsTheMenu) {
  FixtureBbs bbs;
  bbs.drop_lines[11] = GetParam().drop_minutes;
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  EXPECT_EQ(door.raw().find("Returning to"), std::string::npos);
  EXPECT_TRUE(std::regex_search(door.raw(), std::regex(std::string("Time Left: ") + GetParam().handed_on + "\x1b")))
      << door.raw();
  EXPECT_TRUE(std::regex_match(MinutesLine(bbs), std::regex(GetParam().handed_on))) << MinutesLine(bbs);

  door.Send("y");
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  EXPECT_EQ(door.raw().find("Time Remaining =\x1b[0;1;37m -"), std::string::npos) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("r");
  ASSERT_TRUE(door.WaitForText("Returning to")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), kExitNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Minutes, UnlimitedMinutesTest,
    ::testing::Values(MinutesCase{"FortyThousand", "40000", "4000[01]"},
                      // 99999999 minutes are more seconds than 32 bits hold:
                      // the reader saturates, and 2147483647 s are 35791394 min.
                      MinutesCase{"NinetyNineMillion", "99999999", "3579139[45]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelmo
