#include "xfer/batch_receive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_path.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

DriverFileReport Whole(const std::string& name, uint64_t bytes) {
  DriverFileReport r;
  r.name = name;
  r.whole = true;
  r.bytes = bytes;
  return r;
}

DriverFileReport Begun(const std::string& name) {
  DriverFileReport r;
  r.name = name;
  return r;
}

std::string Line(const ReceivedLine& line) {
  return std::string(1, line.letter) + " " + std::to_string(line.bytes) + " " + line.name;
}

bool Empty(const std::string& dir) {
  return rmdir(dir.c_str()) == 0 || errno == ENOENT;
}

// What a sender can make rz leave in the receive directory, each against
// the report rz wrote: only a regular file with a plain name that the
// report ends whole at its size on disk is stored; everything else goes,
// and the upload directory keeps every file it had.
TEST(BatchReceiveTest, OnlyWholeReportedRegularFilesAreStoredAndNothingIsReplaced) {
  TempDir t;
  const std::string in = t.MakeDir("in");
  const std::string up = t.MakeDir("up");
  const std::string list = "GAME.ZIP     [0] The sysop's game\r\n";
  t.Write("up/FILES.BBS", list);
  t.Write("up/CLEAN.TXT", "the old clean file");

  t.Write("in/GOOD.ZIP", "good");
  t.Write("in/SHORT.BIN", "cut");                                    // reported at another size
  t.Write("in/j\nReceiving: FILES.BBS", std::string(list.size(), 'x'));  // forges an entry
  t.Write("in/clean.txt", "a new file");                                // a case twin of CLEAN.TXT
  t.Write("in/files.bbs", "list");                                      // a name of the board's own
  t.Write("in/UNSAID.TXT", "never reported");
  t.Write("in/PRIVATE/EVIL.EXE", "evil");                               // a subdirectory
  t.Write("in/.hidden", "h");
  ASSERT_EQ(symlink("/etc/passwd", t.Path("in/LINK").c_str()), 0);
  ASSERT_EQ(mkfifo(t.Path("in/FIFO").c_str(), 0600), 0);

  const std::vector<DriverFileReport> reports = {
      Whole("GOOD.ZIP", 4),        Whole("SHORT.BIN", 1000), Begun("j"),  Whole("FILES.BBS", list.size()),
      Whole("clean.txt", 10),      Whole("files.bbs", 4),    Whole("PRIVATE/EVIL.EXE", 4),
      Whole("LINK", 4),            Begun("MISSING.ZIP"),
  };
  std::vector<std::string> got;
  for (const ReceivedLine& line : TakeReceivedFiles(in, reports, up)) got.push_back(Line(line));
  const std::vector<std::string> want = {
      "Z 4 " + DosPathOf(up + "/GOOD.ZIP"),
      "E 0 SHORT.BIN",
      "E 0 j",
      "E 0 FILES.BBS",
      "Z 10 " + DosPathOf(up + "/CLEAN~1.TXT"),
      "Z 4 " + DosPathOf(up + "/FILES~1.BBS"),
      "E 0 PRIVATE/EVIL.EXE",
      "E 0 LINK",
      "E 0 MISSING.ZIP",
      "E 0 UNSAID.TXT",
      "E 0 .hidden",
      "E 0 FIFO",
      "E 0 PRIVATE",
      "E 0 j?Receiving:?FILES.BBS",
  };
  EXPECT_EQ(got, want);

  EXPECT_EQ(t.Read("up/FILES.BBS"), list);
  EXPECT_EQ(t.Read("up/CLEAN.TXT"), "the old clean file");
  EXPECT_EQ(t.Read("up/CLEAN~1.TXT"), "a new file");
  EXPECT_EQ(t.Read("up/FILES~1.BBS"), "list");
  EXPECT_EQ(t.Read("up/GOOD.ZIP"), "good");
  EXPECT_FALSE(t.Exists("up/PRIVATE"));
  EXPECT_FALSE(t.Exists("up/SHORT.BIN"));
  EXPECT_FALSE(t.Exists("up/UNSAID.TXT"));
  EXPECT_TRUE(Empty(in)) << "the receive directory kept something";
  EXPECT_EQ(access("/etc/passwd", F_OK), 0);
}

// Two files that meet one short name are told apart, and a name another
// spelling has in the upload directory is never used.
TEST(BatchReceiveTest, CaseTwinsGetTheNextFreeShortName) {
  TempDir t;
  const std::string in = t.MakeDir("in");
  const std::string up = t.MakeDir("up");
  t.Write("up/Readme.txt", "1");
  t.Write("up/README~1.TXT", "2");
  t.Write("in/README.TXT", "new");
  std::vector<ReceivedLine> lines = TakeReceivedFiles(in, {Whole("README.TXT", 3)}, up);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Line(lines[0]), "Z 3 " + DosPathOf(up + "/README~2.TXT"));
  EXPECT_EQ(t.Read("up/Readme.txt"), "1");
  EXPECT_EQ(t.Read("up/README~1.TXT"), "2");
  EXPECT_EQ(t.Read("up/README~2.TXT"), "new");
}

TEST(BatchReceiveTest, RemoveTreeTakesAllAndFollowsNoLink) {
  TempDir t;
  t.Write("keep/mine", "mine");
  t.Write("tree/a/b/c/file", "x");
  ASSERT_EQ(symlink(t.Path("keep").c_str(), t.Path("tree/a/link").c_str()), 0);
  chmod(t.Path("tree/a/b").c_str(), 0);
  EXPECT_TRUE(RemoveTree(t.Path("tree")));
  EXPECT_FALSE(t.Exists("tree"));
  EXPECT_EQ(t.Read("keep/mine"), "mine");
}

TEST(BatchReceiveTest, TheReceiveDirectoryGoesWithEverythingInIt) {
  std::string path;
  {
    FlatReceiveDir dir;
    const Status made = dir.Create();
    ASSERT_TRUE(made.ok()) << made.reason();
    path = dir.path();
    ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/", (path + "/root").c_str()), 0);
  }
  struct stat st;
  EXPECT_NE(lstat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace qelmo
