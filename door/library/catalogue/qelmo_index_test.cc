// qelmo-index end to end: the built program on a small board (the
// end-to-end tests' fixture BBS), its database read back afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "door/library/catalogue/content_index.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

const std::string kProgram = std::string(QELMO_BIN_DIR) + "/qelmo-index";

// Each test gets a fresh board with one file in each of two areas and one in the upload directory;
// the 3 in the expected directory, file and row counts comes from these.
class QelmoIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs_.Write();
    Put("FILES/UTILS/UTIL.ZIP", "a utility");
    Put("FILES/FREE/FREE.TXT", "a free file");
    Put("UPLOADS/WAITING.ZIP", "an upload the sysop has not moved yet");
  }
  // Waits for the file to settle, so that a later run can be expected to find it unchanged. A
  // failed ASSERT leaves only this helper: the test is marked as failed, but its body goes on.
  void Put(const std::string& name, const std::string& contents) {
    ASSERT_TRUE(WaitUntilSettled({bbs_.dir().Write(name, contents)}));
  }
  ProgramRun Run(const std::vector<std::string>& arguments = {}, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // emplace leaves an existing entry alone, so a QELMO_DATABASE passed in by a test wins over
    // the default set here.
    env.emplace("QELMO_DRIVE_C", bbs_.Root());
    env.emplace("QELMO_DATABASE", "");
    return RunIn(bbs_.BbsDir(), argv, env);
  }
  // "AREA NAME" of every row of the database at `path`.
  std::vector<std::string> Rows(const std::string& path) {
    const SchemaModule modules[] = {kContentIndexSchema};
    Result<SqliteDb> db = OpenDatabase(path, {}, modules);
    EXPECT_TRUE(db.ok()) << db.status().ToString();
    std::vector<std::string> rows;
    // EXPECT does not stop the test, so this return keeps the code below from using a result that
    // holds no database.
    if (!db.ok()) return rows;
    Result<std::vector<IndexRow>> listed = ListIndex(*db);
    EXPECT_TRUE(listed.ok());
    for (const IndexRow& row : *listed) rows.push_back(row.file.area + " " + row.file.name);
    return rows;
  }
  std::string DefaultDatabase() const { return bbs_.BbsDir() + "/qelmo.db"; }

  // A change to its areas reaches the program only after another Write(), hence the pairs of
  // assignment and Write() in the tests.
  FixtureBbs bbs_;
};

// Three runs share one database: the first hashes all 3 files, the second none, and the third only
// what was touched in between.
TEST_F(QelmoIndexTest, BuildsTheBoardsIndexAndRefreshesWhatChanged) {
  ProgramRun run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("3 directories, 3 files: 3 hashed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(DefaultDatabase()), std::string::npos) << run.out;
  // Show starts its line with a carriage return and ends it with an escape sequence, so finding
  // neither means that no progress line was drawn here.
  EXPECT_EQ(run.out.find_first_of("\r\x1b"), std::string::npos) << "progress reached a pipe";
  EXPECT_EQ(Rows(DefaultDatabase()), (std::vector<std::string>{"C:\\FILES\\FREE\\ FREE.TXT",
                                                               "C:\\FILES\\UTILS\\ UTIL.ZIP",
                                                               "C:\\UPLOADS\\ WAITING.ZIP"}));
  run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("3 files: 0 hashed (0.0 KB), 3 unchanged, 0 dropped"), std::string::npos) << run.out;

  Put("FILES/UTILS/NEW.ZIP", "added by hand");
  Put("FILES/FREE/FREE.TXT", "a free file, edited");
  // The third run then sees NEW.ZIP as new and FREE.TXT as changed (2 hashed), UTIL.ZIP as before
  // (1 unchanged) and WAITING.ZIP gone (1 dropped), with 3 files still on the board.
  ASSERT_EQ(unlink(bbs_.dir().Path("UPLOADS/WAITING.ZIP").c_str()), 0);
  run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("3 files: 2 hashed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 unchanged, 1 dropped"), std::string::npos) << run.out;
  EXPECT_EQ(Rows(DefaultDatabase()), (std::vector<std::string>{"C:\\FILES\\FREE\\ FREE.TXT",
                                                               "C:\\FILES\\UTILS\\ NEW.ZIP",
                                                               "C:\\FILES\\UTILS\\ UTIL.ZIP"}));
}

// Follows the row of FREE.TXT through three runs after its area has left the table: kept by
// request, kept because another area is out of reach, and dropped once each area can be read.
TEST_F(QelmoIndexTest, AnAreaThatCannotBeReachedKeepsTheRowsOfOthers) {
  ASSERT_EQ(Run().code, 0);
  // The free area leaves the table: a complete run drops its rows, unless
  // told to keep other directories' rows.
  const std::string with_free = bbs_.areas;
  // Only one area is left, but the upload directory is still read, since BoardDirectories adds it
  // whatever the table holds.
  bbs_.areas = "\"C:\\FILES\\UTILS\",\"Utilities\",10,\"XX\",\"N\"\r\n";
  bbs_.Write();
  ProgramRun run = Run({"--no-prune"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Rows(DefaultDatabase()).size(), 3u);
  // An area on a drive this shell has not mapped: indexed as far as it
  // goes, nothing pruned, and the sysop told which variable is missing.
  bbs_.areas += "\"D:\\CDROM\",\"Disc\",10,\"XX\",\"N\"\r\n";
  bbs_.Write();
  run = Run();
  // The unmapped drive makes BoardDirectories report a problem and clear `complete`: the problem
  // gives exit code 3, and the cleared flag turns pruning off.
  EXPECT_EQ(run.code, 3) << run.err;
  EXPECT_NE(run.err.find("D:\\CDROM\\ cannot be reached (is QELMO_DRIVE_D set?)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("rows of other directories kept"), std::string::npos) << run.err;
  EXPECT_EQ(Rows(DefaultDatabase()).size(), 3u);
  bbs_.areas = "\"C:\\FILES\\UTILS\",\"Utilities\",10,\"XX\",\"N\"\r\n";
  bbs_.Write();
  run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  // No file has gone from the directories that are read, so the 1 is the pruned row of the free
  // area.
  EXPECT_NE(run.out.find("1 dropped,"), std::string::npos) << run.out;
  EXPECT_EQ(Rows(DefaultDatabase()), (std::vector<std::string>{"C:\\FILES\\UTILS\\ UTIL.ZIP",
                                                               "C:\\UPLOADS\\ WAITING.ZIP"}));
  bbs_.areas = with_free;
}

TEST_F(QelmoIndexTest, TheDatabaseIsTheOptionsElseTheVariablesElseTheBbsPaths) {
  // The directory has to exist before the runs, as three of the cases put their database in it.
  bbs_.dir().MakeDir("SHARED");
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> env;
    std::string database;
  };
  const Case cases[] = {
      {{}, {}, DefaultDatabase()},
      {{}, {{"QELMO_DATABASE", "C:\\SHARED\\NODES.DB"}}, bbs_.dir().Path("SHARED/NODES.DB")},
      {{"--database", bbs_.dir().Path("SHARED/OWN.DB")}, {{"QELMO_DATABASE", "C:\\SHARED\\NODES.DB"}},
       bbs_.dir().Path("SHARED/OWN.DB")},
      {{"--database=C:\\SHARED\\EQ.DB"}, {}, bbs_.dir().Path("SHARED/EQ.DB")},
  };
  // Each case uses a database of its own, so each run indexes all 3 files anew. The third sets
  // both the option and the variable, and the option must win.
  for (const Case& c : cases) {
    ProgramRun run = Run(c.arguments, c.env);
    ASSERT_EQ(run.code, 0) << run.err;
    // The summary shows the host path even when a DOS path was given: "C:\SHARED\NODES.DB" comes
    // out as the path of SHARED/NODES.DB on the host.
    EXPECT_NE(run.out.find(c.database), std::string::npos) << run.out;
    EXPECT_EQ(Rows(c.database).size(), 3u) << c.database;
  }
}

// The cases with code 2 end in ParseIndexArguments, before any file is read; those with code 1 end
// in RunIndexProgram.
TEST_F(QelmoIndexTest, ExplainsWhatItNeedsAndRefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string out;  // expected in stdout
    std::string err;  // expected in stderr
  };
  // A path that exists but is a pipe. A plain blocking open for reading would wait for a writer,
  // so the program has to refuse it with a message.
  ASSERT_EQ(mkfifo(bbs_.dir().Path("FIFO.DB").c_str(), 0644), 0);
  const Case cases[] = {
      {{"--help"}, 0, "Usage: qelmo-index [OPTIONS] [CONFIG-FILE]", ""},
      {{"--version"}, 0, "qelmo-index (Qelmo) ", ""},
      {{"--frobnicate"}, 2, "", "qelmo-index: unknown option --frobnicate"},
      {{"--jobs", "0"}, 2, "", "--jobs needs a number"},
      {{"--jobs"}, 2, "", "--jobs needs a number"},
      {{"--database"}, 2, "", "--database needs a file"},
      {{"--quiet=yes"}, 2, "", "--quiet takes no value"},
      {{"Qelmo.cnf", "NODE2.CNF"}, 2, "", "more than one configuration file"},
      {{"NODE9.CNF"}, 1, "", "cannot read the configuration file NODE9.CNF"},
      {{"--database", bbs_.dir().Path("FIFO.DB")}, 1, "", "no regular file"},
      {{"--database", "Q:\\QELMO.DB"}, 1, "", "--database Q:\\QELMO.DB: cannot be reached"},
  };
  for (const Case& c : cases) {
    ProgramRun run = Run(c.arguments);
    const std::string what = c.arguments.empty() ? "" : c.arguments[0];
    EXPECT_EQ(run.code, c.code) << what << "\n" << run.err;
    // An empty expected string is found at position 0 of any output, so such a case makes no
    // demand on that stream.
    EXPECT_NE(run.out.find(c.out), std::string::npos) << what << "\n" << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << what << "\n" << run.err;
  }
  bbs_.areas = "\"C:\\FILES\\UTILS\",\"Utilities\",10\r\n";  // a record cut short
  bbs_.Write();
  ProgramRun broken = Run();
  EXPECT_EQ(broken.code, 1);
  // The prefix shows that the area table was refused and not the configuration, whose errors start
  // with its own file name.
  EXPECT_NE(broken.err.find("qelmo-index: flsearch.qx: "), std::string::npos) << broken.err;
  // Outside the door's directory there is no flsearch.qx to read.
  ProgramRun elsewhere = RunIn(bbs_.Root(), {kProgram, "BBS/Qelmo.cnf"}, {{"QELMO_DRIVE_C", bbs_.Root()}});
  EXPECT_EQ(elsewhere.code, 1);
  EXPECT_NE(elsewhere.err.find("cannot read flsearch.qx"), std::string::npos) << elsewhere.err;
}

// Several runs at once (cron on two nodes, a sysop by hand) share the
// database: each waits its turn, none fails, and the rows agree.
TEST_F(QelmoIndexTest, SeveralRunsAtOnceShareTheDatabase) {
  // With the 3 files from SetUp this makes the 203 rows expected at the end; a file indexed by six
  // runs must still have one row.
  for (int i = 0; i < 200; ++i) {
    bbs_.dir().Write("FILES/UTILS/U" + std::to_string(i) + ".ZIP", "utility " + std::to_string(i));
  }
  constexpr int kRuns = 6;
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<pid_t> runs;
  std::vector<std::string> logs;
  for (int i = 0; i < kRuns; ++i) {
    logs.push_back(bbs_.dir().Path("run" + std::to_string(i) + ".err"));
    const int err_fd = open(logs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Three runs hash everything again while three trust the rows they find, so full rewrites and
    // plain refreshes meet in the same tables.
    runs.push_back(StartOnLine({kProgram, i % 2 == 0 ? "--rehash" : "--jobs=2"}, null_fd, bbs_.BbsDir(), err_fd,
                               {"QELMO_DRIVE_C=" + bbs_.Root(), "QELMO_DATABASE="}));
    close(err_fd);
  }
  // Waiting starts only after the last run has been launched; a wait in the loop above would run
  // them one after another, and they would never compete.
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(WaitForChild(runs[static_cast<size_t>(i)]), 0) << ReadWholeFile(logs[static_cast<size_t>(i)]);
    // An empty log means that no run reported a problem, a note or a database error.
    EXPECT_EQ(ReadWholeFile(logs[static_cast<size_t>(i)]), "");
  }
  close(null_fd);
  EXPECT_EQ(Rows(DefaultDatabase()).size(), 203u);
}

// On a terminal the progress line is drawn and wiped again; --quiet draws
// none.
TEST_F(QelmoIndexTest, DrawsAProgressLineOnATerminalOnly) {
  for (bool quiet : {false, true}) {
    int master = -1, slave = -1;
    // The slave side becomes the program's stderr, so isatty holds in its main and the progress
    // line is enabled.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<std::string> argv = {kProgram};
    if (quiet) argv.push_back("--quiet");
    const pid_t pid = StartOnLine(argv, null_fd, bbs_.BbsDir(), slave, {"QELMO_DRIVE_C=" + bbs_.Root(), "QELMO_DATABASE="});
    // While the test kept its own copy open, the master would not report the end of output, and
    // the loop below would sit until its timeout.
    close(slave);
    close(null_fd);
    std::string screen;
    for (;;) {
      pollfd fd{master, POLLIN, 0};
      // Gives up after 30 seconds of silence, so a program that hangs cannot block the read for
      // good.
      if (poll(&fd, 1, 30000) <= 0) break;
      char buffer[512];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has gone
      screen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_EQ(WaitForChild(pid), 0);
    if (quiet) {
      EXPECT_EQ(screen, "");
    } else {
      // The carriage return and the bracket are the start of Show's line. The first call draws
      // without waiting, so the line appears however short the run is.
      EXPECT_NE(screen.find("\r["), std::string::npos) << screen;
      EXPECT_NE(screen.find("files, "), std::string::npos) << screen;
      // These four characters are what Clear writes, so wiping the line was the last thing sent to
      // the terminal.
      EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << "the line was not wiped: " << screen;
    }
  }
}

}  // namespace
}  // namespace qelmo
