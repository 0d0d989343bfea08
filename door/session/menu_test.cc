// The main menu's keys and prompt.
#include "door/session/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/keys.h"
#include "door/core/colour_set.h"
#include "door/core/door.h"

namespace qelmo {
namespace {

TEST(MenuTest, KeysAndPrompt) {
  Door d;
  d.session.sysop_chat_key = kKeyF10;
  d.config.hot_keys = "E";
  EXPECT_EQ(MenuKeys(d), "HKTYNDLUSRGV" + kKeyF10);
  d.config.hot_keys = "e";
  EXPECT_EQ(MenuKeys(d), kKeyF10);
  EXPECT_EQ(MenuPrompt(MakeColourSet(false), 45), "[Time Left: 45] Choice >");
  EXPECT_EQ(MenuPrompt(MakeColourSet(false), 0), "[Time Left: 0] Choice >");
}

}  // namespace
}  // namespace qelmo
