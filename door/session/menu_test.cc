// The main menu's keys and prompt.
#include "door/session/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "common/door_config.h"

#include "door/console/keys.h"
#include "door/core/colour_set.h"
#include "door/core/door.h"
#include "door/session/menu_dispatch.h"

namespace qelmo {
namespace {

TEST(MenuTest, KeysAndPrompt) {
  Door d;
  d.session.sysop_chat_key = kKeyF10;
  d.config.hot_keys = "E";
  // The letters are the dispatch table's (menu_dispatch_test.cc says which).
  EXPECT_EQ(MenuKeys(HotKeysOn(d.config), d.session.sysop_chat_key), MenuHotKeys() + kKeyF10);
  d.config.hot_keys = "e";
  EXPECT_EQ(MenuKeys(HotKeysOn(d.config), d.session.sysop_chat_key), kKeyF10);
  EXPECT_EQ(MenuPrompt(MakeColourSet(false), 45), "[Time Left: 45] Choice >");
  EXPECT_EQ(MenuPrompt(MakeColourSet(false), 0), "[Time Left: 0] Choice >");
}

}  // namespace
}  // namespace qelmo
