// The local screen: the status line and the writes at a place.
#include "door/console/local_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/console/fakes.h"

namespace qelmo {
namespace {

TEST(ClearLocal, SendsNothing) {
  ConsoleHarness h;
  h.Start();
  ClearLocal(h.console);
  EXPECT_TRUE(h.link_ptr->writes.empty());
}

TEST(StatusMessage, Centred) {
  ConsoleHarness h;
  h.Start();
  StatusMessage(h.console, std::string(30, 'x'));
  EXPECT_EQ(h.console.screen.RowText(25), std::string(24, ' ') + std::string(30, 'x') + std::string(26, ' '));
  EXPECT_EQ(h.console.screen.Cell(25, 25).attr, 0x1E);  // colours kept
  StatusMessage(h.console, std::string(100, 'y'));        // too long: from column 1, cut
  EXPECT_EQ(h.console.screen.RowText(25), std::string(80, 'y'));
}

TEST(WriteAt, KeepsOrSetsColours) {
  ConsoleHarness h;
  h.Start();
  WriteAtColour(h.console, "ab", 3, 79, 0x4F);
  EXPECT_EQ(h.console.screen.Cell(3, 80).ch, 'b');
  EXPECT_EQ(h.console.screen.Cell(3, 80).attr, 0x4F);
  WriteAt(h.console, "c", 3, 80);
  EXPECT_EQ(h.console.screen.Cell(3, 80).ch, 'c');
  EXPECT_EQ(h.console.screen.Cell(3, 80).attr, 0x4F);
}

}  // namespace
}  // namespace qelmo
