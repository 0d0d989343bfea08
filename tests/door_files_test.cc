// End-to-end: how the door picks, reads and writes the BBS's files: stale
// copies under other spellings, things that are no files where a file should
// be, and a NUL byte inside a configured path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/coding.h"
#include "door/console/door_exit.h"
#include "door/core/exit_info.h"
#include "tests/support/door/door_harness.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";
constexpr const char* kHitEnter = "Hit Enter To Continue...";

// A directory holding the BBS's EXITINFO.BBS and DORINFO1.DEF beside stale
// lower-case copies (the door asks for "exitinfo.bbs" and "dorinfo1.def"):
// the BBS's upper-case files are read and written, the stale ones left alone.
TEST(CaseBlindNamesTest, StaleLowerCaseRecordAndDropFileAreNotUsed) {
  FixtureBbs bbs;
  bbs.Write();
  ExitInfoRecord stale = bbs.record;
  EncodeFixedInt16(stale.bytes.data() + static_cast<int>(ExitField16::kDownloads), 77);
  bbs.dir().Write("BBS/exitinfo.bbs", stale.bytes);
  std::string stale_drop;
  for (size_t i = 0; i < bbs.drop_lines.size(); ++i) {
    stale_drop += (i == 6 ? std::string("STALE") : i == 7 ? std::string("PERSON") : bbs.drop_lines[i]) + "\r\n";
  }
  bbs.dir().Write("BBS/dorinfo1.def", stale_drop);

  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw() << door.StderrText();
  door.Send("y");
  ASSERT_TRUE(door.WaitForText(kHitEnter)) << door.raw();
  const std::string stats = door.screen().Text();
  EXPECT_NE(stats.find("The Qelmo Stats for Jane Caller"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Number of Downloads = 5 Files"), std::string::npos) << stats;
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt));
  door.Send("r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.StderrText();

  EXPECT_EQ(bbs.ReadBbsFile("EXITINFO.BBS").substr(kExitLastCallDateOffset, 8), "06-01-24");
  EXPECT_TRUE(bbs.ReadBbsFile("exitinfo.bbs") == stale.bytes);
  EXPECT_NE(bbs.ReadBbsFile("DORINFO1.DEF").find("\r\n61\r\n"), std::string::npos) << bbs.ReadBbsFile("DORINFO1.DEF");
  EXPECT_EQ(bbs.ReadBbsFile("dorinfo1.def"), stale_drop);
}

// A FIFO nobody writes to in place of the configuration file: the door
// reports the file and ends instead of waiting in open() for ever.
TEST(NoFileTest, FifoAsTheConfigurationFileIsAnErrorNotAHang) {
  FixtureBbs bbs;
  bbs.write_config = false;
  bbs.Write();
  ASSERT_EQ(mkfifo(bbs.dir().Path("BBS/Qelmo.cnf").c_str(), 0644), 0);
  DoorProcess door(bbs, DoorOptions{});
  EXPECT_EQ(door.WaitForExit(), 1);
  EXPECT_NE(door.StderrText().find("cannot open the configuration file Qelmo.cnf"), std::string::npos)
      << door.StderrText();
  EXPECT_TRUE(bbs.ReadBbsFile("EXITINFO.BBS") == bbs.record.bytes);
}

TEST(NoFileTest, FifoAsTheUserRecordIsTheRecordsError) {
  FixtureBbs bbs;
  bbs.write_record = false;
  bbs.Write();
  ASSERT_EQ(mkfifo(bbs.dir().Path("BBS/EXITINFO.BBS").c_str(), 0644), 0);
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(std::string("Error in EXITINFO.BBS, or file not found!\r\n") + kHitEnter))
      << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitStartUpFailure);
  EXPECT_EQ(door.raw().find("Choice"), std::string::npos);
}

// "C:\BBS\SYS<NUL>TEM.LOG" must not become C:\BBS\SYS: the system log's path
// is not found, and the general handler reports it.
TEST(NulInPathTest, SystemLogPathWithANulIsPathNotFound) {
  FixtureBbs bbs;
  bbs.config[3] = std::string("C:\\BBS\\SYS\0TEM.LOG", 18);
  bbs.Write();
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("g");
  ASSERT_TRUE(door.WaitForText("An Error has occured, code:\x1b[0;1;37m 76")) << door.raw();
  door.Send("\r");
  EXPECT_EQ(door.WaitForExit(), kExitAfterError);
  EXPECT_FALSE(bbs.BbsFileExists("SYS"));
  EXPECT_FALSE(bbs.BbsFileExists("SYSTEM.LOG"));
}

}  // namespace
}  // namespace qelmo
