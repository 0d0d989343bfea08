/*
 * Pins two decisions about a finished transfer: whether it ended too soon for its size and rate,
 * and which path a name from a transfer log stands for. The first test is plain arithmetic; the
 * second builds areas and directories on disk through LibraryHarness and runs a table of names
 * through TransferLogPath.
 */
#include "door/library/transfer_run.h"

#include <gtest/gtest.h>

#include "door/library/library_test_util.h"

namespace qelmo {
namespace {

TEST(EndedTooFastTest, ElapsedAgainstTheExpectedTime) {
  // 460800 / 2400 * 11.5 / 60 * 0.75 = 27.6 minutes.
  EXPECT_TRUE(EndedTooFast(460800, 2400, 0.75f, 27));
  EXPECT_FALSE(EndedTooFast(460800, 2400, 0.75f, 28));
  // An expectation of exactly 0 becomes 1 minute.
  EXPECT_TRUE(EndedTooFast(0, 2400, 0.95f, 0));
  EXPECT_FALSE(EndedTooFast(0, 2400, 0.95f, 1));
}

TEST(TransferLogPathTest, BareNamesPathsAndNamesOutsideTheAreas) {
  LibraryHarness t;
  const std::string utils = t.AddArea("utils", "Utilities", "GAME.ZIP     [0] A game\r\n");
  const std::string games = t.AddArea("games", "Games", "");
  // The "utils" list names GAME.ZIP but only "games" holds the file, so the expected path shows
  // that a list entry without its file does not decide the area.
  t.AddFile("games/GAME.ZIP", 10);
  t.AddFile("utils/TOOL.ZIP", 10);
  t.AddFile("games/TOOL.ZIP", 10);
  t.d.config.upload_path = t.dir.MakeDir("uploads") + "\\";
  t.d.config.tape_directory = t.dir.MakeDir("tape") + "\\";
  t.d.config.private_upload_dir = t.dir.MakeDir("private") + "\\";
  // The file exists, so the empty paths expected for it below come from where it lies.
  t.dir.Write("secret/PASSWD.ZIP", "x");
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"TOOL.ZIP", utils + "TOOL.ZIP"},              // first area that holds it
      {"game.zip", games + "GAME.ZIP"},              // any case, the name as on disk
      {"NEW.ZIP", t.d.config.upload_path + "NEW.ZIP"},  // nowhere: the upload directory
      {games + "TOOL.ZIP", games + "TOOL.ZIP"},
      {t.d.config.tape_directory + "OLD.ZIP", t.d.config.tape_directory + "OLD.ZIP"},
      {t.d.config.private_upload_dir + "MINE.ZIP", t.d.config.private_upload_dir + "MINE.ZIP"},
      {t.dir.Path("secret") + "\\PASSWD.ZIP", ""},   // outside every area
      {utils + "..\\secret\\PASSWD.ZIP", ""},
      {"..", ""},
      {"*.ZIP", ""},
      {utils + "*.*", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferLogPath(t.d, c.name), c.path) << c.name;
}

}  // namespace
}  // namespace qelmo
