/*
 * Checks how a logged name becomes a path and what the caller is told when a log yields no file.
 * Areas and files are made in a scratch directory, so the lookups run against real directories,
 * and the path cases share one set of them.
 */
#include "door/library/transfer/transfer_log_reader.h"

#include <gtest/gtest.h>

#include "door/library/library_test_util.h"

namespace qelmo {
namespace {

// GAME.ZIP is listed in the first area but lies on disk only in the second, so the expected path
// shows that the disk decides and not the listing. TOOL.ZIP lies in both, which makes the order of
// the areas visible.
TEST(TransferLogPathTest, BareNamesPathsAndNamesOutsideTheAreas) {
  LibraryHarness t;
  const std::string utils = t.AddArea("utils", "Utilities", "GAME.ZIP     [0] A game\r\n");
  const std::string games = t.AddArea("games", "Games", "");
  t.AddFile("games/GAME.ZIP", 10);
  t.AddFile("utils/TOOL.ZIP", 10);
  t.AddFile("games/TOOL.ZIP", 10);
  t.d.config.upload_path = t.dir.MakeDir("uploads") + "\\";
  t.d.config.tape_directory = t.dir.MakeDir("tape") + "\\";
  t.d.config.private_upload_dir = t.dir.MakeDir("private") + "\\";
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
  for (const Case& c : cases) EXPECT_EQ(TransferLogPath(t.d.library.areas, t.d.config, c.name), c.path) << c.name;
}

TEST(ProcessTransferLogTest, NoLogOrOnlyFailedLinesIsFileNotSent) {
  // An empty string stands for no log at all; the other log is one line whose letter "E" has it
  // skipped.
  for (const std::string& log : {std::string(), std::string("E") + std::string(49, ' ') + "X.ZIP\r\n"}) {
    LibraryHarness t;
    const std::string bbs = t.dir.MakeDir("bbs") + "/";
    t.d.session.dszlog_path = bbs + "DSZLOG.TXT";
    if (!log.empty()) t.dir.Write("bbs/DSZLOG.TXT", log);
    // Queued beforehand to answer the "Hit Enter" prompt.
    t.Keys("\r");
    EXPECT_EQ(ProcessTransferLog(t.d, ChosenProtocol{}, TransferSides{}), 0);
    EXPECT_NE(t.Sent().find("\n\rFile not Sent..."), std::string::npos);
    EXPECT_NE(t.Sent().find("Hit Enter To Continue..."), std::string::npos);
  }
}

}  // namespace
}  // namespace qelmo
