#include "door/library/transfer/transfer_run.h"

#include <gtest/gtest.h>

#include "door/core/exit_info.h"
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
  for (const Case& c : cases) EXPECT_EQ(TransferLogPath(t.d, c.name), c.path) << c.name;
}

TEST(ProcessTransferLogTest, EveryGoodLineOfALongLogAndNoBadOne) {
  LibraryHarness t;
  const std::string area = t.AddArea("utils", "Utilities", "");
  std::string list;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "F" + std::to_string(100 + i) + ".ZIP";
    list += name + "     [0] File\r\n";
    t.AddFile("utils/" + name, 2048);
  }
  t.dir.Write("utils/FILES.BBS", list);
  const std::string bbs = t.dir.MakeDir("bbs") + "/";
  ExitInfoRecord record;
  record.bytes.assign(kExitInfoLengthRemoteAccess, '\x5a');
  SetExitField(record, ExitField16::kDownloads, 0);
  SetExitField(record, ExitField16::kDownloadK, 0);
  SetExitField(record, ExitField16::kKToday, 0);
  t.dir.Write("bbs/EXITINFO.BBS", record.bytes);
  t.d.config.bbs_path = bbs;
  t.d.config.bbs_log_file = bbs + "SYSTEM.LOG";
  t.d.config.upload_path = t.dir.MakeDir("uploads") + "/";
  t.d.session.dszlog_path = bbs + "DSZLOG.TXT";
  t.d.session.log_date = "01-Jun-24";
  t.d.bbs_kind_name = "Remote Access";
  t.d.transfer.chosen_protocol_description = "Zmodem";
  t.d.transfer.chosen_batch_limit = 30;
  ScopedChdir in_bbs(t.dir.Path("bbs"));

  std::string log;
  auto line = [](char letter, const std::string& count, const std::string& name) {
    std::string l(50, ' ');
    l[0] = letter;
    l.replace(2, count.size(), count);
    return l + name + " 0 0\r\n";
  };
  for (int i = 0; i < 35; ++i) log += line('z', "  2048", area + "F" + std::to_string(100 + i) + ".ZIP");
  log += line('E', "  2048", area + "F135.ZIP");                 // failed
  log += line('L', "  2048", area + "F136.ZIP");                 // lost carrier
  log += line('z', "  2x48", area + "F137.ZIP");                 // count not a number
  log += line('z', "  2048", t.dir.Path("bbs") + "\\EXITINFO.BBS");  // outside the areas
  log += "z  2048 short\r\n";                                     // no name column
  log += "\r\n";
  log += line('z', "  2048", "F138.ZIP");                        // bare name: found in the area
  std::string slashed = area + "F139.ZIP";
  for (char& ch : slashed) {
    if (ch == '\\') ch = '/';
  }
  log += line('b', "  2048", slashed);                           // "/" for "\"
  t.dir.Write("bbs/DSZLOG.TXT", log);

  ProcessTransferLog(t.d);

  EXPECT_EQ(t.d.transfer.transfer_ok_count, 37);
  EXPECT_FALSE(t.dir.Exists("bbs/DSZLOG.TXT"));
  ExitInfoRecord after{t.dir.Read("bbs/EXITINFO.BBS")};
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloads), 37);
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloadK), 37 * 2);
  const std::string lists = t.dir.Read("utils/FILES.BBS");
  EXPECT_NE(lists.find("F134.ZIP     [1] File"), std::string::npos);
  EXPECT_NE(lists.find("F135.ZIP     [0] File"), std::string::npos);
  EXPECT_NE(lists.find("F137.ZIP     [0] File"), std::string::npos);
  EXPECT_NE(lists.find("F138.ZIP     [1] File"), std::string::npos);
  EXPECT_NE(lists.find("F139.ZIP     [1] File"), std::string::npos);
  const std::string sent = t.Sent();
  EXPECT_EQ(sent.find("Updating Download Counters..."), sent.rfind("Updating Download Counters..."));
  EXPECT_NE(sent.find("Updating Download Counters..."), std::string::npos);
  EXPECT_EQ(sent.find("File not Sent..."), std::string::npos);
}

TEST(ProcessTransferLogTest, NoLogOrOnlyFailedLinesIsFileNotSent) {
  for (const std::string& log : {std::string(), std::string("E") + std::string(49, ' ') + "X.ZIP\r\n"}) {
    LibraryHarness t;
    const std::string bbs = t.dir.MakeDir("bbs") + "/";
    t.d.session.dszlog_path = bbs + "DSZLOG.TXT";
    if (!log.empty()) t.dir.Write("bbs/DSZLOG.TXT", log);
    t.Keys("\r");
    ProcessTransferLog(t.d);
    EXPECT_EQ(t.d.transfer.transfer_ok_count, 0);
    EXPECT_NE(t.Sent().find("\n\rFile not Sent..."), std::string::npos);
    EXPECT_NE(t.Sent().find("Hit Enter To Continue..."), std::string::npos);
  }
}

}  // namespace
}  // namespace qelmo
