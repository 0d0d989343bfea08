#include "checkers/virus_scan.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "checkers/check_limits.h"
#include "checkers/child_process.h"
#include "tests/support/clamd_stand_in.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

TEST(ClamScanCommandTest, NameAfterDoubleDashAndDatabaseAsOneWord) {
  const std::vector<std::string> base = {"clamscan",
                                         "--no-summary",
                                         "--infected",
                                         "--alert-exceeds-max=yes",
                                         "--alert-encrypted=yes",
                                         "--alert-encrypted-archive=yes",
                                         "--alert-encrypted-doc=yes",
                                         "--max-filesize=2000M",
                                         "--max-scansize=2000M",
                                         "--max-recursion=16",
                                         "--max-files=10000"};
  std::vector<std::string> want = base;
  want.insert(want.end(), {"--max-scantime=60000", "--", "/u/-x.txt"});
  EXPECT_EQ(ClamScanCommand("/u/-x.txt", "", 60), want);
  want = base;
  want.insert(want.end(), {"--max-scantime=5000", "--database=/db dir", "--", "/u/a"});
  EXPECT_EQ(ClamScanCommand("/u/a", "/db dir", 5), want);
  // With a list of files, only the list: clamscan would ignore a name given besides.
  want = base;
  want.insert(want.end(), {"--max-scantime=5000", "--file-list=/proc/1/fd/9"});
  EXPECT_EQ(ClamScanCommand("/u/a", "", 5, "/proc/1/fd/9"), want);
}

TEST(JudgeClamScanTest, OnlyACleanRunIsCleanAndLimitHitsAreUnverified) {
  auto exited = [](int code, std::string output) {
    ToolRunResult r;
    r.exit_code = code;
    r.output = std::move(output);
    return r;
  };
  ToolRunResult killed;
  killed.signal = 9;
  const Status missing = Status::Error("clamscan not found on PATH");
  ToolRunResult bounded = exited(0, "");
  bounded.stopped_by = "time limit (120 s)";
  struct Case {
    Result<ToolRunResult> run;
    ScanVerdict verdict;
    std::string finding;
  };
  const Case cases[] = {
      {exited(0, "/u/A: OK\n"), ScanVerdict::kClean, ""},
      {exited(1, "/u/A: Win.Trojan.X FOUND\n"), ScanVerdict::kInfected, "Win.Trojan.X"},
      {exited(1, ""), ScanVerdict::kInfected, "unnamed virus"},
      {exited(1, "/u/A: Heuristics.Limits.Exceeded.MaxFileSize FOUND\n"), ScanVerdict::kUnverified, ""},
      {exited(1, "/u/A: Heuristics.Limits.Exceeded.MaxScanTime FOUND\n"), ScanVerdict::kUnverified, ""},
      {exited(1, "/u/A: Heuristics.Encrypted.Zip FOUND\n"), ScanVerdict::kUnverified, ""},
      {exited(1, "/u/A: Heuristics.Encrypted.7Zip FOUND\n"), ScanVerdict::kUnverified, ""},
      {bounded, ScanVerdict::kUnverified, ""},
      {exited(2, ""), ScanVerdict::kUnverified, ""},
      {exited(50, ""), ScanVerdict::kUnverified, ""},
      {killed, ScanVerdict::kUnverified, ""},
      {missing, ScanVerdict::kUnverified, "clamscan not found on PATH"},
  };
  for (const Case& c : cases) {
    ScanOutcome outcome = JudgeClamScan(c.run, "/u/A");
    EXPECT_EQ(outcome.verdict, c.verdict) << (c.run.ok() ? c.run->exit_code : -1) << " "
                                          << (c.run.ok() ? c.run->output : c.run.status().reason());
    EXPECT_FALSE(outcome.finding.empty() && c.verdict != ScanVerdict::kClean);
    if (!c.finding.empty()) {
      EXPECT_EQ(outcome.finding, c.finding);
    }
  }
}

// The upload and what was unpacked from it, in one run: a virus anywhere
// is the upload's, named where it was; a virus outweighs a file that could
// not be seen into.
TEST(JudgeClamScanTest, AFindingInAnUnpackedFileIsTheUploadsAndSaysWhere) {
  const std::vector<ScanTarget> targets = {
      {"/proc/7/fd/3", ""}, {"/proc/7/fd/4", "GAME.ZIP > INNER.RAR"}, {"/proc/7/fd/5", "GAME.ZIP > EVIL.EXE"}};
  auto exited = [](int code, std::string output) {
    ToolRunResult r;
    r.exit_code = code;
    r.output = std::move(output);
    return r;
  };
  ScanOutcome o = JudgeClamScan(exited(1, "/proc/7/fd/5: Win.Trojan.X FOUND\n"), targets);
  EXPECT_EQ(o.verdict, ScanVerdict::kInfected);
  EXPECT_EQ(o.finding, "Win.Trojan.X");
  EXPECT_EQ(o.where, "GAME.ZIP > EVIL.EXE");
  o = JudgeClamScan(exited(1, "/proc/7/fd/4: Heuristics.Encrypted.Zip FOUND\n/proc/7/fd/5: Win.Trojan.X FOUND\n"),
                    targets);
  EXPECT_EQ(o.verdict, ScanVerdict::kInfected);
  EXPECT_EQ(o.where, "GAME.ZIP > EVIL.EXE");
  o = JudgeClamScan(exited(1, "/proc/7/fd/4: Heuristics.Encrypted.Zip FOUND\n"), targets);
  EXPECT_EQ(o.verdict, ScanVerdict::kUnverified);
  EXPECT_EQ(o.where, "GAME.ZIP > INNER.RAR");
  o = JudgeClamScan(exited(1, "/proc/7/fd/3: Eicar FOUND\n"), targets);
  EXPECT_EQ(o.where, "");
}

// No database at all is told apart from other failures: only the sysop can
// mend it, and the reason is what the door logs.
TEST(JudgeClamScanTest, NoVirusDatabaseIsSaidAsSuch) {
  auto failed = [](std::string messages) {
    ToolRunResult r;
    r.exit_code = 2;
    r.messages = std::move(messages);
    return r;
  };
  struct Case {
    std::string messages, reason, detail;
  } cases[] = {
      {"LibClamAV Error: cli_loaddbdir: No supported database files found in /var/lib/clamav\n"
       "ERROR: Can't open file or directory\n",
       "no virus database", "none in /var/lib/clamav"},
      {"LibClamAV Error: cl_load(): No such file or directory: /srv/db\nERROR: Can't get file status\n",
       "no virus database", "/srv/db does not exist"},
      {"LibClamAV Error: Can't load /db/x.hdb: Malformed database\nERROR: Malformed database\n",
       "the virus database cannot be loaded", "Malformed database"},
      {"ERROR: something else\n", "clamscan failed with exit code 2 (no readable virus database?)", "exit code 2"},
  };
  for (const Case& c : cases) {
    const ScanOutcome o = JudgeClamScan(failed(c.messages), "/u/A");
    EXPECT_EQ(o.verdict, ScanVerdict::kUnverified) << c.messages;
    EXPECT_EQ(o.reason, c.reason) << c.messages;
    EXPECT_NE(o.finding.find(c.detail), std::string::npos) << o.finding;
  }
}

// Which scanner: clamd named, or Debian's socket when no database is named
// for clamscan; clamscan, with the reason, when clamd does not answer.
TEST(ChooseScannerTest, ClamdWhereNamedOrAtTheDefaultElseClamscanSayingWhy) {
  TempDir tmp;
  ClamdStandIn answers(StandInMode::kPongOnly);
  ClamdStandIn silent(StandInMode::kSilent);
  const std::string here = answers.socket_path();
  const std::string none = tmp.Path("none.sock");
  struct Case {
    const char* socket;  // QELMO_CLAMD_SOCKET, nullptr: unset
    const char* db;      // QELMO_CLAMAV_DB
    std::string fallback;
    bool clamd;
    std::string says;  // in the reason clamd is not used; "" for none
  };
  const Case cases[] = {
      {nullptr, nullptr, here, true, ""},
      {"", "", here, true, ""},
      {nullptr, "/srv/db", here, false, ""},  // clamd would judge by its own database
      {"", "/srv/db", here, false, ""},
      {here.c_str(), "/srv/db", none, true, ""},
      {"none", nullptr, here, false, ""},
      {nullptr, nullptr, none, false, "clamd not reachable at " + none + " (cannot connect: No such file"},
      {none.c_str(), nullptr, here, false, "clamd not reachable at " + none + " (cannot connect: No such file"},
      {silent.socket_path().c_str(), nullptr, here, false, "(no answer in time)"},
      {"clamd.ctl", nullptr, here, false, "QELMO_CLAMD_SOCKET: \"clamd.ctl\" is neither"},
      {"tcp:127.0.0.1:0", nullptr, here, false, "QELMO_CLAMD_SOCKET: \"tcp:127.0.0.1:0\" is neither"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.socket != nullptr ? c.socket : "(unset)") + " / " +
                             (c.db != nullptr ? c.db : "(unset)") + " / " + c.fallback;
    CheckLimits limits;
    // The PING's bound, short where nothing will answer it.
    limits.wall_seconds = c.socket != nullptr && c.socket == silent.socket_path() ? 1 : 60;
    const ScannerChoice choice = ChooseScanner(c.socket, c.db, c.fallback, limits);
    EXPECT_EQ(choice.clamd, c.clamd) << what;
    if (c.clamd) {
      EXPECT_EQ(choice.address.path, c.socket != nullptr && c.socket[0] != '\0' ? c.socket : c.fallback) << what;
    }
    if (c.says.empty()) {
      EXPECT_EQ(choice.unreachable, "") << what;
    } else {
      EXPECT_NE(choice.unreachable.find(c.says), std::string::npos) << what << ": " << choice.unreachable;
    }
  }
}

// clamd's answers for the upload and what was unpacked from it: a virus
// anywhere is the upload's and says where; a file clamd could not see whole
// leaves the upload unverified unless a virus is found in another; an
// ERROR or an answer we do not know ends the check unverified at once.
TEST(ScanWithClamdTest, EachFilesAnswerCountsAndOnlyOkIsClean) {
  TempDir tmp;
  std::vector<ScanTarget> targets = {{tmp.Write("UP.ZIP", "zip"), ""},
                                     {tmp.Write("a", "first"), "UP.ZIP > A.TXT"},
                                     {tmp.Write("b", "second"), "UP.ZIP > B.EXE"}};
  const std::string ok = "stream: OK";
  const std::string limit = "INSTREAM size limit exceeded. ERROR";
  struct Case {
    std::vector<std::string> replies;
    ScanVerdict verdict;
    std::string where;
    std::string finding;  // a piece of it
    int streams;          // INSTREAMs sent
  };
  const Case cases[] = {
      {{ok}, ScanVerdict::kClean, "", "", 3},
      {{ok, ok, "stream: Win.Test FOUND"}, ScanVerdict::kInfected, "UP.ZIP > B.EXE", "Win.Test", 3},
      {{"stream: Win.Test FOUND"}, ScanVerdict::kInfected, "", "Win.Test", 1},
      {{ok, limit, "stream: Win.Test FOUND"}, ScanVerdict::kInfected, "UP.ZIP > B.EXE", "Win.Test", 3},
      {{ok, limit, ok}, ScanVerdict::kUnverified, "UP.ZIP > A.TXT", "raise StreamMaxLength in clamd.conf", 3},
      {{ok, "stream: Heuristics.Limits.Exceeded.MaxFileSize FOUND", ok}, ScanVerdict::kUnverified,
       "UP.ZIP > A.TXT", "too large or too deeply packed to scan whole (Heuristics.Limits.Exceeded.MaxFileSize", 3},
      {{"stream: Heuristics.Encrypted.PDF FOUND", ok}, ScanVerdict::kUnverified, "", "ENCRYPTED", 3},
      {{ok, "stream: Can't allocate memory ERROR", "stream: Win.Test FOUND"}, ScanVerdict::kUnverified,
       "UP.ZIP > A.TXT", "answered \"stream: Can't allocate memory ERROR\"", 2},
      {{"1: stream: OK"}, ScanVerdict::kUnverified, "", "answered \"1: stream: OK\"", 1},
  };
  for (const Case& c : cases) {
    StandInOptions options;
    options.mode = StandInMode::kReply;
    options.replies = c.replies;
    ClamdStandIn clamd(options);
    const ClamdAddress address = *ParseClamdAddress(clamd.socket_path());
    const ScanOutcome o =
        ScanWithClamd(address, targets, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    const std::string what = c.replies.back();
    EXPECT_EQ(o.verdict, c.verdict) << what << ": " << o.finding;
    EXPECT_EQ(o.where, c.where) << what;
    EXPECT_NE(o.finding.find(c.finding), std::string::npos) << what << ": " << o.finding;
    EXPECT_EQ(o.scanner, "clamd at " + clamd.socket_path());
    EXPECT_EQ(clamd.connections(), c.streams) << what;
  }
}

TEST(FindingInTest, OnlyAFoundLineForThisFile) {
  EXPECT_EQ(FindingIn("/u/A.ZIP: Eicar-Signature FOUND\n", "/u/A.ZIP"), "Eicar-Signature");
  EXPECT_EQ(FindingIn("LibClamAV Warning: old\n/u/a b: x: Win.Test FOUND\r\n", "/u/a b: x"), "Win.Test");
  EXPECT_EQ(FindingIn("/u/A.ZIP: OK\n", "/u/A.ZIP"), "");
  EXPECT_EQ(FindingIn("/u/B.ZIP: X FOUND\n", "/u/A.ZIP"), "");
  EXPECT_EQ(FindingIn("/u/A.ZIP:  FOUND", "/u/A.ZIP"), "");
  EXPECT_EQ(FindingIn("", "/u/A.ZIP"), "");
}

TEST(InfectedNamesTest, WholeNameKeptThenNumbered) {
  std::vector<std::string> names = InfectedNames("GAME.ZIP");
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names[0], "GAME.ZIP.VIR");
  EXPECT_EQ(names[1], "GAME.ZIP.V01");
  EXPECT_EQ(names[99], "GAME.ZIP.V99");
  EXPECT_EQ(InfectedNames("game.zip")[0], "game.zip.vir");
  EXPECT_EQ(InfectedNames("game.zip")[5], "game.zip.v05");
  EXPECT_EQ(InfectedNames("Game.zip")[0], "Game.zip.VIR");
  EXPECT_EQ(InfectedNames("README")[0], "README.VIR");
  EXPECT_EQ(InfectedNames("123")[0], "123.VIR");
}

TEST(RenameInfectedTest, NeverReplacesAnExistingFile) {
  TempDir tmp;
  std::string infected = tmp.Write("GAME.ZIP", "bad");
  tmp.Write("GAME.ZIP.VIR", "earlier");
  tmp.Write("GAME.ZIP.V01", "earlier too");
  const Result<std::string> renamed = RenameInfected(infected);
  ASSERT_TRUE(renamed.ok()) << renamed.status().reason();
  EXPECT_EQ(*renamed, tmp.Path("GAME.ZIP.V02"));
  EXPECT_FALSE(tmp.Exists("GAME.ZIP"));
  EXPECT_EQ(tmp.Read("GAME.ZIP.V02"), "bad");
  EXPECT_EQ(tmp.Read("GAME.ZIP.VIR"), "earlier");
  EXPECT_EQ(tmp.Read("GAME.ZIP.V01"), "earlier too");
}

TEST(RenameInfectedTest, FailsWhenEveryNameIsTakenAndLeavesAllAlone) {
  TempDir tmp;
  std::string infected = tmp.Write("X", "bad");
  for (const std::string& name : InfectedNames("X")) tmp.Write(name, "old");
  const Result<std::string> renamed = RenameInfected(infected);
  EXPECT_FALSE(renamed.ok());
  EXPECT_FALSE(renamed.status().reason().empty());
  EXPECT_EQ(tmp.Read("X"), "bad");
  EXPECT_EQ(tmp.Read("X.V99"), "old");
}

}  // namespace
}  // namespace qelmo
