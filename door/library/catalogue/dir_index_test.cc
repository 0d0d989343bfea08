/*
 * Checks lookups against a real temp directory: case is ignored, a path or subdirectory name finds
 * nothing, and a missing directory gives an empty index.
 */
#include "door/library/catalogue/dir_index.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

TEST(DirIndexTest, FindsNamesWithoutRegardToCaseAndNothingOutsideTheDirectory) {
  TempDir dir;
  dir.Write("AREA/Game.Zip", "12345");
  dir.Write("AREA/TOOL.ARJ", "1");
  dir.Write("AREA/sub/INNER.ZIP", "1");
  dir.Write("SECRET.DAT", "outside");
  const DirIndex index(dir.Path("AREA") + "\\");
  // Only the two ordinary files of AREA count, not sub or what it holds.
  EXPECT_EQ(index.size(), 2u);
  const DirEntry* e = index.Find("GAME.ZIP");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, 5);
  // Find returns the entry with its padded name, here 8 characters and 4 blanks.
  EXPECT_EQ(e->name, "Game.Zip    ");
  EXPECT_NE(index.Find("tool.arj"), nullptr);
  for (const char* name : {"..\\SECRET.DAT", "../SECRET.DAT", "sub\\INNER.ZIP", "..", "sub", "C:GAME.ZIP", ""}) {
    EXPECT_EQ(index.Find(name), nullptr) << name;
  }
  ASSERT_NE(index.Find("*.ZIP"), nullptr);
  EXPECT_EQ(index.Find("*.ZIP")->name, "Game.Zip    ");
  EXPECT_EQ(DirIndex(dir.Path("NOWHERE")).size(), 0u);
}

}  // namespace
}  // namespace qelmo
