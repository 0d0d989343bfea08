/*
 * Runs the clean-up on real files in a temporary directory: the pending flag is cleared with or
 * without a list, and listed names are deleted only inside the tape directory.
 */
#include "door/core/door.h"
#include "door/library/downloads/tape_restore.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

TEST(CleanUpRestoredTest, DeletesListedFilesOnlyInsideTheTapeDirectory) {
  TempDir dir;
  dir.Write("tape/GAME.ZIP", "restored");
  dir.Write("tape/TOOL.ARJ", "restored");
  dir.Write("tape/KEEP.TXT", "not restored");
  dir.Write("SECRET.DAT", "outside");
  // The blank line comes before TOOL.ARJ, so reading must go on past it; the fourth name climbs
  // from tape to SECRET.DAT, and the last one has no file.
  dir.Write("work/temp.lst", "GAME.ZIP\r\n\r\nTOOL.ARJ\r\n..\\SECRET.DAT\r\nMISSING.ZIP\r\n");
  ScopedChdir in_work(dir.Path("work"));
  Door d;
  d.config.tape_directory = dir.Path("tape") + "/";
  d.library.restored_files_pending = true;

  CleanUpRestored(d.library, d.config.tape_directory);

  EXPECT_FALSE(d.library.restored_files_pending);
  EXPECT_FALSE(dir.Exists("tape/GAME.ZIP"));
  EXPECT_FALSE(dir.Exists("tape/TOOL.ARJ"));
  EXPECT_TRUE(dir.Exists("tape/KEEP.TXT"));
  EXPECT_TRUE(dir.Exists("SECRET.DAT"));
  EXPECT_FALSE(dir.Exists("work/temp.lst"));
}

TEST(CleanUpRestoredTest, WithoutAListOnlyClearsTheFlag) {
  TempDir dir;
  ScopedChdir in_dir(dir.path());
  Door d;
  d.config.tape_directory = dir.path() + "/";
  d.library.restored_files_pending = true;
  CleanUpRestored(d.library, d.config.tape_directory);
  EXPECT_FALSE(d.library.restored_files_pending);
}

}  // namespace
}  // namespace qelmo
