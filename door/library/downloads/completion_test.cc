/*
 * Checks the download counters from the single line up to the whole transfer log. The first tests
 * call the string functions directly and compare bytes; the next ones run the update on real files
 * in a fresh temporary directory and read back both the list and its copy. Two tests fork children
 * to show that parallel updates lose no count and that a SIGKILL never leaves a torn list. The
 * last two drive ProcessTransferLog through DownloadSide with a harness door, then read the list,
 * the user record and the logs to see that they agree.
 */
#include "door/library/downloads/completion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/transfer_log.h"
#include "door/console/door_exit.h"
#include "door/core/exit_info.h"
#include "door/library/library_test_util.h"
#include "door/library/transfer/transfer_log_reader.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Each row is one path through RaiseDownloadCounter. The name is padded to 13 columns, so a
// counter lands at index 13 whatever the spacing was before: "GAME.ZIP  [9]" has its bracket at
// index 10 and comes out with it at 13.
TEST(RaiseDownloadCounterTest, TableOfLines) {
  struct Case {
    const char* line;
    const char* raised;
  } cases[] = {
      {"GAME.ZIP     [0] Space game", "GAME.ZIP     [1] Space game"},
      {"GAME.ZIP     [41] Space game", "GAME.ZIP     [42] Space game"},
      {"GAME.ZIP     <7> Space game", "GAME.ZIP     <8> Space game"},
      {"GAME.ZIP     [new] Space game", "GAME.ZIP     [1] Space game"},
      {"GAME.ZIP     Space game", "GAME.ZIP     [1]Space game"},
      {"GAME.ZIP     [] Space game", "GAME.ZIP     [1] Space game"},
      // A single blank: the description's first characters up to column 13 go.
      {"GAME.ZIP Space game", "GAME.ZIP     [1]e game"},
      {"GAME.ZIP", "GAME.ZIP     [1]"},
      // A counter found far along the line still counts.
      {"GAME.ZIP  [9]", "GAME.ZIP     [10]"},
      // "[" first, else "<"; "]" first, else ">": brackets in the
      // description win over an angle counter before them.
      {"GAME.ZIP     <3> see [notes] here", "GAME.ZIP     [1] here"},
      {"GAME.ZIP     [99999999999999999999] big", "GAME.ZIP     [999999999999999999] big"},
      // A closing mark before the opening one is no counter.
      {"GAME.ZIP     ] x [", "GAME.ZIP     [1]] x ["},
      // A name of 13 characters or more keeps a blank before the counter.
      {"LONGERNAME1.ZIP [5] Long", "LONGERNAME1.ZIP [6] Long"},
      {"LONGERNAME1.ZIP Long", "LONGERNAME1.ZIP [1]Long"},
  };
  for (const Case& c : cases) EXPECT_EQ(RaiseDownloadCounter(c.line), c.raised) << c.line;
}

// The list line by line as the door raised it before it wrote spans: the
// pieces must give the same bytes for every kind of line end and name.
std::string RaisedLineByLine(std::string_view contents, std::string_view name) {
  // This is the slow reference for RaiseCountersInList. It has no check for the list's own header
  // lines, so the lists compared with it must not contain a line that begins with FILES.BBS or
  // FILES.BAK.
  std::string out;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = start;
    while (end < contents.size() && contents[end] != '\r' && contents[end] != '\n') ++end;
    size_t next = end;
    // "\r\n" is taken as one line end and any other "\r" or "\n" as an end by itself, so "\r\r\n"
    // closes a line and then an empty one. At the end of the text next stays equal to end and
    // nothing is appended for the line end.
    if (next < contents.size()) {
      next += (contents[next] == '\r' && next + 1 < contents.size() && contents[next + 1] == '\n') ? 2 : 1;
    }
    const std::string_view line = contents.substr(start, end - start);
    out += LineNamesFile(line, name) ? RaiseDownloadCounter(line) : std::string(line);
    out.append(contents.substr(end, next - end));
    start = next;
  }
  return out;
}

TEST(RaiseCountersInListTest, PiecesGiveWhatTheLineByLineRaiseGives) {
  // The entries cover names at the line start, names behind another character, longer names that
  // share the beginning, and lines shorter than the name.
  const std::vector<std::string> pieces = {"GAME.ZIP [3] x", "game.zip", "aGAME.ZIP [1]", " GAME.ZIP [2]", "GAME.ZIPPER [9]",
                                           "G", "", "1GAME [0]", "FILE.ZIP  <7> y", "g.zip  [x]"};
  // The empty end glues an entry to the one after it, so a name can also turn up in the middle of
  // a line, where it must not be raised.
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\r\n", ""};
  // A fixed seed and unsigned arithmetic that wraps make the same 300 lists on every run, so a
  // failure can be repeated. The first round has 7 % 9 = 7 lines.
  uint32_t x = 7;
  for (int round = 0; round < 300; ++round) {
    std::string list;
    const int lines = static_cast<int>(x % 9);
    for (int i = 0; i < lines; ++i) {
      x = x * 1103515245u + 12345u;
      // Entry and line end are drawn from different bits of x, so that one choice does not simply
      // follow from the other.
      list += pieces[(x >> 8) % pieces.size()] + ends[(x >> 20) % ends.size()];
    }
    // This step outside the inner loop keeps x moving. Without it, a round that drew 0 lines would
    // leave x as it was and every later round would be empty too.
    x = x * 1103515245u + 12345u;
    // "g" makes the first letter the whole name, and "1GAME" starts with a character that has no
    // other case, so both searched characters are then the same.
    for (const char* name : {"GAME.ZIP", "game.zip", "g", "1GAME", "FILE.ZIP"}) {
      EXPECT_EQ(RaiseCountersInList(list, name), RaisedLineByLine(list, name)) << list << " / " << name;
    }
  }
}

TEST(RaiseCountersInListTest, EveryMatchingLineAnyCaseLineEndsKept) {
  const std::string list =
      "GAME.ZIP     [1] One\r\n"
      " continuation of one\r\n"
      "game.zip     [2] Lower case entry\n"
      "GAME.ZIPX    [5] Begins with the name too\r\n"
      "OTHER.ZIP    [3] Other\r"
      "GAME.ZIP     [7] no line end";
  EXPECT_EQ(RaiseCountersInList(list, "GAME.ZIP"),
            "GAME.ZIP     [2] One\r\n"
            " continuation of one\r\n"
            "game.zip     [3] Lower case entry\n"
            "GAME.ZIPX    [6] Begins with the name too\r\n"
            "OTHER.ZIP    [3] Other\r"
            "GAME.ZIP     [8] no line end");
  // With an empty list the search for a line start gives the size, 0, at once, so there are no
  // pieces to join.
  EXPECT_EQ(RaiseCountersInList("", "GAME.ZIP"), "");
}

// A line names the file when it begins with the name, any case: a longer
// name that begins with it is counted too (GAME.ZI raises GAME.ZIP), and a
// name holding a line end names no line.
TEST(UpdateDownloadCountersTest, EveryLineThatBeginsWithTheNameIsRaised) {
  struct Case {
    const char* list;
    const char* name;
    const char* after;
  } cases[] = {
      {"GAME.ZIPX    [5] Another game\r\n", "GAME.ZIP", "GAME.ZIPX    [6] Another game\r\n"},
      {"GAME.ZIP     [5] Space game\r\n", "GAME.ZI", "GAME.ZIP     [6] Space game\r\n"},
      {"GAME.ZIP     [5] Space game\r\nOTHER.ZIP    [2] Other\r\n", "GAME.ZIP",
       "GAME.ZIP     [6] Space game\r\nOTHER.ZIP    [2] Other\r\n"},
      // At the end of the list, with and without a description.
      {"OTHER.ZIP    [1] x\r\nGAME.ZIP     [5] Space game", "GAME.ZIP",
       "OTHER.ZIP    [1] x\r\nGAME.ZIP     [6] Space game"},
      {"OTHER.ZIP    [1] x\r\nGAME.ZIP", "GAME.ZIP", "OTHER.ZIP    [1] x\r\nGAME.ZIP     [1]"},
      // A name cut by a line end is not the name.
      {"GAME\r\n.ZIP\r\n", "GAME.ZIP", "GAME\r\n.ZIP\r\n"},
      {"game.zip     [2] Lower case\n", "GAME.ZIP", "game.zip     [3] Lower case\n"},
      {"GAME.ZIP     [2] Upper case\r", "game.zip", "GAME.ZIP     [3] Upper case\r"},
      // A name with a line end in it names no line (an empty line is none).
      {"GAME.ZIP\r\n\r\r\nX\r\n", "\r", "GAME.ZIP\r\n\r\r\nX\r\n"},
      {"A\n\nB\n", "\n", "A\n\nB\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("area");
    dir.Write("area/FILES.BBS", c.list);
    // The directory needs its closing separator because UpdateDownloadCounters appends the list's
    // file name directly to it.
    ASSERT_EQ(Number(UpdateDownloadCounters(dir.Path("area") + "/", c.name).dos_code()), 0) << c.list;
    EXPECT_EQ(dir.Read("area/FILES.BBS"), c.after) << c.list << " / " << c.name;
    // The copy holds the new list, not the one before the update. It is written even when no line
    // matched, as in the rows whose list stays the same.
    EXPECT_EQ(dir.Read("area/FILES.BAK"), c.after) << c.list << " / " << c.name;
  }
}

TEST(RaiseCountersInListTest, TheListsOwnHeaderLinesAreNeverRaised) {
  // The line that may be raised stands last, so everything before it can be compared as one fixed
  // block, whatever the name was.
  const std::string list =
      "FILES.BBS    This list\r\n"
      "files.bak    its copy\r\n"
      "FILES.B      [4] A file whose name begins the header\r\n";
  for (const char* name : {"FILES.BBS", "files.bak", "FILES.B", "FILES"}) {
    const std::string raised = RaiseCountersInList(list, name);
    // The six blanks after "FILES.B" keep the search from stopping at the "FILES.BBS" header. Both
    // headers begin with "FILES.B" and "FILES", so only the self entry check keeps them from
    // getting a counter.
    EXPECT_EQ(raised.substr(0, raised.find("FILES.B      ")), "FILES.BBS    This list\r\nfiles.bak    its copy\r\n")
        << name;
  }
  EXPECT_NE(RaiseCountersInList(list, "FILES.B").find("FILES.B      [5] A file"), std::string::npos);
}

TEST(UpdateDownloadCountersTest, WritesBackupAndListAndSkipsAMissingList) {
  TempDir dir;
  dir.MakeDir("area");
  // A missing list counts as success and ends the update before anything is written, so no copy
  // may appear either.
  EXPECT_EQ(Number(UpdateDownloadCounters(dir.Path("area") + "/", "GAME.ZIP").dos_code()), 0);
  EXPECT_FALSE(dir.Exists("area/FILES.BAK"));
  dir.Write("area/FILES.BBS", "GAME.ZIP     [4] Space game\r\n");
  ASSERT_EQ(Number(UpdateDownloadCounters(dir.Path("area") + "/", "GAME.ZIP").dos_code()), 0);
  EXPECT_EQ(dir.Read("area/FILES.BBS"), "GAME.ZIP     [5] Space game\r\n");
  EXPECT_EQ(dir.Read("area/FILES.BAK"), "GAME.ZIP     [5] Space game\r\n");
  // The copy is made under its DOS name, as the list's pages call it.
  EXPECT_EQ(DirectoryEntries(dir.Path("area")), (std::vector<std::string>{"FILES.BAK", "FILES.BBS"}));
}

// The lock is held from the read to the rename, so each process raises the number the one before
// it wrote. If two could read the same n, both would write n + 1 and the total would fall short of
// 320.
TEST(UpdateDownloadCountersTest, SixteenProcessesAtOnceLoseNoCount) {
  TempDir dir;
  dir.MakeDir("area");
  std::string list;
  for (int i = 0; i < 200; ++i) list += "F" + std::to_string(1000 + i) + ".ZIP     [0] File " + std::to_string(i) + "\r\n";
  list += "HOT.ZIP      [0] Everybody's favourite\r\n";
  dir.Write("area/FILES.BBS", list);
  const std::string area = dir.Path("area") + "/";
  constexpr int kProcesses = 16;
  constexpr int kEach = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) failures += !UpdateDownloadCounters(area, "HOT.ZIP").ok();
      // _exit ends the child here, without the destructors and exit handlers it inherited from the
      // parent. A child that returned would go on running the parent's test.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string after = dir.Read("area/FILES.BBS");
  // The HOT.ZIP line is 40 bytes with its line end, so 41 also leaves out the "\n" before it.
  // Everything ahead of that must be unchanged; the counter grows from one digit to three only
  // behind this point.
  EXPECT_EQ(after.substr(0, list.size() - 41), list.substr(0, list.size() - 41));
  EXPECT_NE(after.find("HOT.ZIP      [" + std::to_string(kProcesses * kEach) + "] Everybody's favourite\r\n"),
            std::string::npos)
      << after.substr(after.size() - 60);
}

// The list after a kill is whole: every line present and every counter
// equal (each rewrite raises them all).
bool WholeList(const std::string& contents, int lines, int* count) {
  int seen = 0;
  // -1 means that no counter has been read yet; the first line sets the value the others must
  // share.
  int value = -1;
  size_t start = 0;
  while (start < contents.size()) {
    const size_t end = contents.find("\r\n", start);
    // Text after the last "\r\n" means the list was cut within a line.
    if (end == std::string::npos) return false;
    const std::string line = contents.substr(start, end - start);
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    // The names used are 10 characters and 3 blanks, so an intact line has its bracket at index
    // 13.
    if (open != 13 || close == std::string::npos) return false;
    const int n = std::stoi(line.substr(open + 1, close - open - 1));
    // Two different counters would mean that old and new lines are mixed in one file.
    if (value >= 0 && n != value) return false;
    value = n;
    ++seen;
    start = end + 2;
  }
  *count = value;
  // The count of lines catches a list cut exactly between two lines, which the checks above let
  // through.
  return seen == lines;
}

TEST(UpdateDownloadCountersTest, KillsAtAnyMomentLeaveTheOldOrTheNewListWhole) {
  TempDir dir;
  dir.MakeDir("area");
  constexpr int kLines = 3000;
  std::string list;
  for (int i = 0; i < kLines; ++i) list += "G" + std::to_string(10000 + i) + ".ZIP   [0] A game\r\n";
  dir.Write("area/FILES.BBS", list);
  const std::string area = dir.Path("area") + "/";
  int last = 0;
  for (int round = 0; round < 25; ++round) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(done[0]);
      for (;;) {
        // Every name in the list begins with "G", so one call raises all 3000 lines. The result is
        // not looked at here; the parent judges by the file.
        UpdateDownloadCounters(area, "G");
        if (write(done[1], "x", 1) != 1) _exit(1);
      }
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early,
    // instead of waiting for ever.
    close(done[1]);
    // After the child's first whole rewrite, the kill falls somewhere in
    // the rewrites that follow; where exactly does not matter.
    char byte = 0;
    ASSERT_EQ(read(done[0], &byte, 1), 1);
    // The delay differs from round to round within 0 to 19999 microseconds: 0, 7919, 15838, then
    // 23757 % 20000 = 3757.
    usleep(static_cast<useconds_t>((round * 7919) % 20000));
    kill(pid, SIGKILL);
    // The child must be gone before the list is read, and the pipe's read end stays open until
    // then, so that only the kill ends the child's loop.
    waitpid(pid, nullptr, 0);
    close(done[0]);
    int count = -1;
    ASSERT_TRUE(WholeList(dir.Read("area/FILES.BBS"), kLines, &count)) << "round " << round;
    // Each round goes on from the list the last one left, so a smaller count would mean that a
    // finished rewrite was undone.
    EXPECT_GE(count, last);
    last = count;
  }
  // The child sends its byte even after a failed update, so this is what shows that the counters
  // moved at all.
  EXPECT_GT(last, 0);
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
  // The record is filled with a nonzero byte, so the three counters are cleared first; the sums
  // checked at the end then start from 0.
  SetExitField(record, ExitField16::kDownloads, 0);
  SetExitField(record, ExitField16::kDownloadK, 0);
  SetExitField(record, ExitField16::kKToday, 0);
  t.dir.Write("bbs/EXITINFO.BBS", record.bytes);
  t.d.config.bbs_path = bbs;
  t.d.session.user_record.path = bbs + "EXITINFO.BBS";
  t.d.config.bbs_log_file = bbs + "SYSTEM.LOG";
  t.d.config.upload_path = t.dir.MakeDir("uploads") + "/";
  t.d.session.dszlog_path = bbs + "DSZLOG.TXT";
  t.d.session.log_date = "01-Jun-24";
  t.d.session.bbs_kind = BbsKind::kRemoteAccess;
  ChosenProtocol protocol;
  protocol.description = "Zmodem";
  protocol.batch_limit = 30;
  // "Download.log" is opened by its bare name, so the working directory decides where it goes.
  ScopedChdir in_bbs(t.dir.Path("bbs"));

  std::string log;
  // Builds a log line with the letter at column 0, the count from column 2 and the name from
  // column 50. The count replaces as many blanks as it has characters, so the name's column does
  // not move.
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

  // The 35 lines of the loop, the bare name and the path with "/" make 37. That is more than the
  // batch limit of 30, and all of them are still accounted for.
  EXPECT_EQ(ProcessTransferLog(t.d, protocol, TransferSides{DownloadSide(), {}}), 37);
  EXPECT_FALSE(t.dir.Exists("bbs/DSZLOG.TXT"));
  ExitInfoRecord after{t.dir.Read("bbs/EXITINFO.BBS")};
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloads), 37);
  // Each file is charged 2048 / 1024 = 2 K, so the total is 74.
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloadK), 37 * 2);
  const std::string lists = t.dir.Read("utils/FILES.BBS");
  EXPECT_NE(lists.find("F134.ZIP     [1] File"), std::string::npos);
  EXPECT_NE(lists.find("F135.ZIP     [0] File"), std::string::npos);
  EXPECT_NE(lists.find("F137.ZIP     [0] File"), std::string::npos);
  EXPECT_NE(lists.find("F138.ZIP     [1] File"), std::string::npos);
  EXPECT_NE(lists.find("F139.ZIP     [1] File"), std::string::npos);
  const std::string sent = t.Sent();
  // Finding the same place from both ends means the message was sent no more than once. Two failed
  // searches would be equal as well, so the next check is needed to show that it was sent.
  EXPECT_EQ(sent.find("Updating Download Counters..."), sent.rfind("Updating Download Counters..."));
  EXPECT_NE(sent.find("Updating Download Counters..."), std::string::npos);
  EXPECT_EQ(sent.find("File not Sent..."), std::string::npos);
}

// A caller who hangs up as the transfer ends (the door's first message
// then finds no carrier) has every file of the log all the same: each is
// counted in the list, charged and logged, and the session ends after the
// last one.
TEST(ProcessTransferLogTest, HangUpAtTheMessageStillAccountsEveryFile) {
  LibraryHarness t;
  const std::string area = t.AddArea("utils", "Utilities", "");
  t.dir.Write("utils/FILES.BBS", "ONE.ZIP      [0] One\r\nTWO.ZIP      [4] Two\r\n");
  t.AddFile("utils/ONE.ZIP", 4096);
  t.AddFile("utils/TWO.ZIP", 2048);
  const std::string bbs = t.dir.MakeDir("bbs") + "/";
  ExitInfoRecord record;
  record.bytes.assign(kExitInfoLengthRemoteAccess, '\0');
  t.dir.Write("bbs/EXITINFO.BBS", record.bytes);
  t.d.config.bbs_path = bbs;
  t.d.session.user_record.path = bbs + "EXITINFO.BBS";
  t.d.config.bbs_log_file = bbs + "SYSTEM.LOG";
  t.d.session.dszlog_path = bbs + "DSZLOG.TXT";
  t.d.session.log_date = "01-Jun-24";
  ChosenProtocol protocol;
  protocol.description = "Zmodem";
  protocol.batch_limit = 30;
  ScopedChdir in_bbs(t.dir.Path("bbs"));
  t.dir.Write("bbs/DSZLOG.TXT",
              FormatTransferLogLine('z', 4096, area + "ONE.ZIP") + FormatTransferLogLine('z', 2048, area + "TWO.ZIP"));
  // The carrier is gone before the log is read, so the message for the first file already meets
  // the hang-up, ahead of any change to the list.
  t.h.link_ptr->DropCarrier();

  // The session end is kept in the batch while the files are dealt with and comes out only
  // afterwards, so the checks below can expect both files everywhere.
  EXPECT_THROW(ProcessTransferLog(t.d, protocol, TransferSides{DownloadSide(), {}}), DoorEnded);

  EXPECT_EQ(t.dir.Read("utils/FILES.BBS"), "ONE.ZIP      [1] One\r\nTWO.ZIP      [5] Two\r\n");
  ExitInfoRecord after{t.dir.Read("bbs/EXITINFO.BBS")};
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloads), 2);
  // 4096 and 2048 bytes are charged as 4 K and 2 K.
  EXPECT_EQ(GetExitField(after, ExitField16::kDownloadK), 6);
  const std::string system_log = t.dir.Read("bbs/SYSTEM.LOG");
  // The system log has only a blank between path and size here; the kQuickBbs wording would put a
  // comma there. "Download.log" has the comma for either kind.
  EXPECT_NE(system_log.find("ONE.ZIP 4096 bytes"), std::string::npos) << system_log;
  EXPECT_NE(system_log.find("TWO.ZIP 2048 bytes"), std::string::npos) << system_log;
  const std::string door_log = t.dir.Read("bbs/Download.log");
  EXPECT_NE(door_log.find("TWO.ZIP, 2048 bytes"), std::string::npos) << door_log;
}

}  // namespace
}  // namespace qelmo
