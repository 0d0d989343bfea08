// The end of the console: the hang-up and the end of the door.
#include "door/console/console_end.h"

#include <gtest/gtest.h>

#include "door/console/door_exit.h"
#include "door/console/session_clock.h"
#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

TEST(HangUp, DropsDtrPausesAndRaisesIt) {
  ConsoleHarness h;
  h.Start();
  const int32_t before = TickCount(h.console);
  HangUp(h.console);
  EXPECT_GE(TickCount(h.console) - before, 55);
  EXPECT_EQ(h.link_ptr->dtr_history, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 0);  // the caller ends the door
}

TEST(EndDoor, DeinitialisesAndUnwinds) {
  ConsoleHarness h;
  h.Start();
  try {
    EndDoor(h.console);
    FAIL();
  } catch (const DoorEnded& e) {
    EXPECT_EQ(e.exit_code, 0);
  }
  EXPECT_EQ(h.link_ptr->deinitialise_calls, 1);
}

}  // namespace
}  // namespace qelmo
