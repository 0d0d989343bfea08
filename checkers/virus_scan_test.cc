#include "checkers/virus_scan.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checkers/check_limits.h"
#include "checkers/child_process.h"
#include "tests/support/clamd_stand_in.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

// Sets an environment variable for one scope; the old value comes back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

auto StartsWith(std::string prefix) {
  return [prefix](const std::string& word) { return word.starts_with(prefix); };
}

// What ScanWithClamAv asks of clamscan: a stand-in on PATH writes down its
// words, one a line, and the list it was given, and finds nothing.
class ClamScanRequestTest : public ::testing::Test {
 protected:
  ClamScanRequestTest()
      : path_("PATH", tmp_.path() + "/bin"), clamd_("QELMO_CLAMD_SOCKET", "none") {
    // Shell built-ins only: PATH holds nothing else.
    tmp_.Write("bin/clamscan",
               "#!/bin/sh\n"
               "for word in \"$@\"; do printf '%s\\n' \"$word\"; done > " + tmp_.Path("words") + "\n"
               "for word in \"$@\"; do case $word in --file-list=*)\n"
               "  while IFS= read -r line; do printf '%s\\n' \"$line\"; done < \"${word#--file-list=}\" > " +
                   tmp_.Path("list") + ";;\n"
               "esac; done\n"
               "exit 0\n");
    std::filesystem::permissions(tmp_.Path("bin/clamscan"), std::filesystem::perms::owner_all);
  }

  // The words clamscan was started with, argv[0] left out.
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    std::istringstream in(tmp_.Read("words"));
    for (std::string line; std::getline(in, line);) words.push_back(line);
    return words;
  }
  bool Asked(const std::string& word) const {
    const std::vector<std::string> words = Words();
    return std::find(words.begin(), words.end(), word) != words.end();
  }

  TempDir tmp_;
  ScopedVariable path_;
  ScopedVariable clamd_;
};

TEST_F(ClamScanRequestTest, TheUploadIsNamedAfterDoubleDashSoNoNameIsAnOption) {
  const std::string upload = tmp_.Write("upload/-x.txt", "data");
  CheckLimits limits;
  limits.wall_seconds = 60;
  const ScanOutcome outcome = ScanWithClamAv(upload, limits);
  EXPECT_EQ(outcome.verdict, ScanVerdict::kClean) << outcome.finding;
  EXPECT_EQ(outcome.scanner, "clamscan");
  const std::vector<std::string> words = Words();
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[words.size() - 2], "--");
  EXPECT_EQ(words.back(), upload);
  EXPECT_EQ(std::count(words.begin(), words.end(), upload), 1);
  // The run's own time bound, in milliseconds; nothing but findings is
  // reported, and what could not be looked at (encrypted, or past a bound
  // set well beyond clamscan's defaults) is reported as a finding, which
  // the judge calls unverified, instead of passing unseen.
  EXPECT_TRUE(Asked("--max-scantime=60000"));
  for (const char* word : {"--infected", "--no-summary", "--alert-exceeds-max=yes", "--alert-encrypted=yes",
                           "--alert-encrypted-archive=yes", "--alert-encrypted-doc=yes", "--max-filesize=2000M",
                           "--max-scansize=2000M", "--max-recursion=16", "--max-files=10000"}) {
    EXPECT_TRUE(Asked(word)) << word;
  }
  EXPECT_FALSE(std::any_of(words.begin(), words.end(), StartsWith("--database")));
}

TEST_F(ClamScanRequestTest, TheSysopsDatabaseGoesAsOneWord) {
  const std::string upload = tmp_.Write("upload/A.ZIP", "data");
  ScopedVariable database("QELMO_CLAMAV_DB", "/db dir");
  CheckLimits limits;
  limits.wall_seconds = 5;
  EXPECT_EQ(ScanWithClamAv(upload, limits).verdict, ScanVerdict::kClean);
  EXPECT_TRUE(Asked("--database=/db dir"));
  EXPECT_TRUE(Asked("--max-scantime=5000"));
}

TEST_F(ClamScanRequestTest, WithUnpackedFilesOnlyTheListNamesWhatIsScanned) {
  const std::string upload = tmp_.Write("upload/A.ZIP", "data");
  const std::string inner = tmp_.Write("unpacked/INNER.EXE", "inner");
  CheckLimits limits;
  EXPECT_EQ(ScanWithClamAv(upload, limits, {{inner, "INNER.EXE"}}).verdict, ScanVerdict::kClean);
  const std::vector<std::string> words = Words();
  // clamscan would ignore a name given besides the list.
  EXPECT_TRUE(std::any_of(words.begin(), words.end(), StartsWith("--file-list=")));
  EXPECT_FALSE(Asked("--"));
  EXPECT_FALSE(Asked(upload));
  // The upload by its descriptor (no name in the list can hold a line end),
  // then what was unpacked from it.
  const std::string list = tmp_.Read("list");
  EXPECT_TRUE(list.starts_with("/proc/")) << list;
  EXPECT_NE(list.find("/fd/"), std::string::npos) << list;
  EXPECT_TRUE(list.ends_with("\n" + inner + "\n")) << list;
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
  // Exit code 0 together with a stop reason: this case fails if the exit code is judged before
  // stopped_by.
  ToolRunResult bounded = exited(0, "");
  bounded.stopped_by = "time limit (120 s)";
  struct Case {
    Result<ToolRunResult> run;
    ScanVerdict verdict;
    // Empty means the text is not compared; the loop still demands some reason unless the verdict
    // is clean.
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
    // A run that failed to start has no exit code to print, so -1 and its reason are shown
    // instead.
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
  // The path itself holds ": ", a warning line comes first, and the line ends in CRLF.
  EXPECT_EQ(FindingIn("LibClamAV Warning: old\n/u/a b: x: Win.Test FOUND\r\n", "/u/a b: x"), "Win.Test");
  EXPECT_EQ(FindingIn("/u/A.ZIP: OK\n", "/u/A.ZIP"), "");
  EXPECT_EQ(FindingIn("/u/B.ZIP: X FOUND\n", "/u/A.ZIP"), "");
  // The gap between the prefix and " FOUND" is empty, so there is no name to return.
  EXPECT_EQ(FindingIn("/u/A.ZIP:  FOUND", "/u/A.ZIP"), "");
  EXPECT_EQ(FindingIn("", "/u/A.ZIP"), "");
}

TEST(InfectedNamesTest, WholeNameKeptThenNumbered) {
  std::vector<std::string> names = InfectedNames("GAME.ZIP");
  // One VIR name plus 99 numbered ones make 100, so from 1 on the index equals the number in the
  // name.
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names[0], "GAME.ZIP.VIR");
  EXPECT_EQ(names[1], "GAME.ZIP.V01");
  EXPECT_EQ(names[99], "GAME.ZIP.V99");
  EXPECT_EQ(InfectedNames("game.zip")[0], "game.zip.vir");
  EXPECT_EQ(InfectedNames("game.zip")[5], "game.zip.v05");
  // A single capital is enough for the upper-case mark.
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
  // VIR and V01 are taken, so the third candidate is the first free one.
  EXPECT_EQ(*renamed, tmp.Path("GAME.ZIP.V02"));
  EXPECT_FALSE(tmp.Exists("GAME.ZIP"));
  EXPECT_EQ(tmp.Read("GAME.ZIP.V02"), "bad");
  EXPECT_EQ(tmp.Read("GAME.ZIP.VIR"), "earlier");
  EXPECT_EQ(tmp.Read("GAME.ZIP.V01"), "earlier too");
}

TEST(RenameInfectedTest, FailsWhenEveryNameIsTakenAndLeavesAllAlone) {
  TempDir tmp;
  std::string infected = tmp.Write("X", "bad");
  // Taking the names from InfectedNames itself keeps every candidate occupied even if that list
  // changes.
  for (const std::string& name : InfectedNames("X")) tmp.Write(name, "old");
  const Result<std::string> renamed = RenameInfected(infected);
  EXPECT_FALSE(renamed.ok());
  EXPECT_FALSE(renamed.status().reason().empty());
  EXPECT_EQ(tmp.Read("X"), "bad");
  EXPECT_EQ(tmp.Read("X.V99"), "old");
}

}  // namespace
}  // namespace qelmo
