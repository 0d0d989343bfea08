// The main menu's dispatch table.
#include "door/session/menu_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/core/door.h"

namespace qelmo {
namespace {

TEST(MenuDispatchTest, KeysWithoutAMatchingEntryReadTheNextKey) {
  Door d;
  d.session.graphics_mode = "2";
  d.config.logoff_enabled = "D";
  for (const char* key : {"X", "v", "G", "T", "1"}) {
    const Next next = DispatchMenuKey(d, key);
    EXPECT_EQ(next.place, Place::kReadKey) << key;
  }
  // The file library's screens, the download and the upload are in the table.
  for (const char* key : {"L", "N", "K", "S", "D", "U"}) {
    bool found = false;
    for (const MenuCommand& command : MenuCommands()) {
      if (command.key == key) found = command.run != nullptr;
    }
    EXPECT_TRUE(found) << key;
  }
  EXPECT_EQ(DispatchMenuKey(d, "\r").place, Place::kMainMenu);
  // Hot keys cut the menu display short: each letter of the table once,
  // which are the twelve the menu screens show.
  std::string hot = MenuHotKeys();
  std::sort(hot.begin(), hot.end());
  std::string shown = "HKTYNDLUSRGV";
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(hot, shown);
  d.session.graphics_mode = "0";
  EXPECT_EQ(DispatchMenuKey(d, "t").place, Place::kColourSetup);
  EXPECT_EQ(d.session.graphics_mode, "1");
}

}  // namespace
}  // namespace qelmo
