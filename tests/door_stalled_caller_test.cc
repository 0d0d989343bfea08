// End-to-end: a caller who asks for a long text and then reads nothing. The
// door must still end at the time limit, over a socketpair and over TCP,
// instead of sleeping in poll while its output waits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/door/door_harness.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

struct LinkCase {
  const char* name;
  DoorOptions::CallerLink link;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class StalledCallerTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(StalledCallerTest, HelpTextUnreadDoorEndsAtTheTimeLimit) {
  FixtureBbs bbs;
  // Far more than the kernel buffers between door and caller hold, so the
  // door's output has to wait for the caller.
  bbs.help.clear();
  while (bbs.help.size() < 8u * 1024 * 1024) {
    bbs.help += "Help line " + std::to_string(bbs.help.size()) + ": how the file library works.\r\n";
  }
  bbs.drop_lines[11] = "1";  // one minute left
  bbs.Write();
  DoorOptions options;
  options.caller_link = GetParam().link;
  options.test_clock = "2024-06-01 12:00:00x20";  // the minute passes in 3 s
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();

  door.Send("h");
  // From here on the caller reads nothing. Without the time check in the
  // output wait the door would wait for this caller for ever.
  EXPECT_TRUE(door.EndsWithoutReading(30000)) << "the door waited for a caller who reads nothing";
  EXPECT_EQ(door.WaitForExit(5000), 0) << door.StderrText();
  // The help text never got through: the door really waited on output.
  EXPECT_LT(door.raw().size(), bbs.help.size());
  EXPECT_NE(door.raw().find("Press S to Stop or P to Pause."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Links, StalledCallerTest,
    ::testing::Values(LinkCase{"Socketpair", DoorOptions::CallerLink::kSocketpair},
                      LinkCase{"Tcp", DoorOptions::CallerLink::kTcp}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelmo
