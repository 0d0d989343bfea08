/*
 * Checks the converter at three levels: ConvertAreaTable on strings, RunAreaConverter inside a
 * scratch directory, and the built program as a child process. ScratchDir makes a temporary
 * directory current, because the converter looks for its files there, and its Files() snapshot
 * lets a test compare the whole directory at once. Renames are done by the real
 * DosCommandInterpreter where the final names matter, and only recorded by FakeRunner where the
 * commands themselves do. The current directory belongs to the whole process, so these tests
 * cannot share it between threads.
 */
#include "areaconv/areaconv.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_command.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// Holds what a careless rewrite would lose: a comma inside a quoted name, blanks at the end of a
// path and a name, and a lower-case flag.
const char kOldTable[] =
    "\"C:\\DL\\UTIL\",\"Utilities\",10,\"XX\"\r\n"
    "\"C:\\DL\\GAMES\",\"Games, Fun and More\",20,\"A1\"\r\n"
    "\"D:\\SYSOP \",\"Sysop only  \",100,\"d2\"\r\n";

const char kNewTable[] =
    "\"C:\\DL\\UTIL\",\"Utilities\",10,\"XX\",\"N\"\r\n"
    "\"C:\\DL\\GAMES\",\"Games, Fun and More\",20,\"A1\",\"N\"\r\n"
    "\"D:\\SYSOP \",\"Sysop only  \",100,\"d2\",\"N\"\r\n";

// The empty line before "Done!" is the line end written once new.qx is stored, so a refused run
// doesn't show it.
const char kScreenDone[] =
    "\x1b[2J\x1b[HConverting flsearch.qx 1.75 to 1.76\r\n\r\nDone!\r\n";

// The cases also fix what the reader accepts: blank lines between records, a last line without a
// line end, and unquoted items, whose surrounding blanks are dropped (" 7 " gives 7). The output
// has CR LF and quotes whatever the input used.
TEST(ConvertAreaTableTest, Converts) {
  struct Case {
    const char* name;
    std::string old_table;
    std::string new_table;
  } cases[] = {
      {"ThreeRecords", kOldTable, kNewTable},
      {"Empty", "", ""},
      {"LfLinesAndBlankLines", "\"A\",\"B\",5,\"XX\"\n\n\"C\",\"D\",6,\"XX\"",
       "\"A\",\"B\",5,\"XX\",\"N\"\r\n\"C\",\"D\",6,\"XX\",\"N\"\r\n"},
      {"UnquotedItems", "C:\\A , Area one ,  7 , xx\r\n", "\"C:\\A\",\"Area one\",7,\"xx\",\"N\"\r\n"},
      {"NegativeSecurity", "\"A\",\"B\",-1,\"XX\"\r\n", "\"A\",\"B\",-1,\"XX\",\"N\"\r\n"},
  };
  for (const Case& c : cases) {
    // Starts with junk so that the "Empty" case proves the output is cleared, not merely left
    // alone.
    std::string converted = "junk";
    Status status = ConvertAreaTable(c.old_table, &converted);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.reason();
    EXPECT_EQ(converted, c.new_table) << c.name;
  }
}

// In the odd free item case the "?" defeats the 1.76 check. Read by fours, record 1 is A, Alpha,
// 5, XX and record 2 is N, B, Beta, 5, so "Beta" lands in the security place and the message names
// record 2.
TEST(ConvertAreaTableTest, Refuses) {
  struct Case {
    const char* name;
    std::string table;
    std::string message;
  } cases[] = {
      {"AlreadyConverted", kNewTable, kAlreadyConvertedMessage},
      {"AlreadyConvertedLowerCaseFree", "\"A\",\"B\",5,\"XX\",\"y\"\r\n", kAlreadyConvertedMessage},
      // Four 1.76 records are 20 items, five 1.75 records' worth: only the
      // misplaced security items give the misreading away.
      {"CurrentWithOddFreeItem",
       "\"A\",\"Alpha\",5,\"XX\",\"N\"\r\n\"B\",\"Beta\",5,\"XX\",\"?\"\r\n"
       "\"C\",\"Gamma\",5,\"XX\",\"N\"\r\n\"D\",\"Delta\",5,\"XX\",\"N\"\r\n",
       "flsearch.qx is not a 1.75 area table (record 2: security item is not a number); "
       "nothing changed."},
      {"CutShort", "\"A\",\"B\",5\r\n",
       "flsearch.qx is not a 1.75 area table (record 1: record cut short); nothing changed."},
      {"SecurityOutOfRange", "\"A\",\"B\",99999,\"XX\"\r\n",
       "flsearch.qx is not a 1.75 area table (record 1: security out of range); nothing changed."},
      {"UnclosedQuote", "\"A\",\"B,5,XX\r\n",
       "flsearch.qx is not a 1.75 area table (record 1: quoted item without closing quote); "
       "nothing changed."},
  };
  for (const Case& c : cases) {
    std::string converted = "junk";
    Status status = ConvertAreaTable(c.table, &converted);
    EXPECT_TRUE(status.error()) << c.name;
    EXPECT_EQ(status.reason(), c.message) << c.name;
    EXPECT_EQ(converted, "") << c.name;
  }
}

// A scratch directory that becomes the current directory for the test.
class ScratchDir {
 public:
  // Any failure aborts, since a test going on in the wrong directory could touch files that aren't
  // its own.
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/areaconv_test.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating
    // NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) std::abort();
    path_ = buf.data();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
    previous_ = cwd;
    if (chdir(path_.c_str()) != 0) std::abort();
  }
  ~ScratchDir() {
    // Goes back first, so the process isn't left standing in a removed directory. Files() leaves
    // out the lock file, which therefore needs its own unlink, as rmdir removes only an empty
    // directory.
    if (chdir(previous_.c_str()) != 0) std::abort();
    for (const auto& [name, contents] : Files()) unlink((path_ + "/" + name).c_str());
    unlink((path_ + "/" + kSharedLockFileName).c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& contents) const {
    // The temporary stream closes at the end of the statement, so the contents are in the file
    // before the converter runs. Binary mode keeps CR LF as given.
    std::ofstream(path_ + "/" + name, std::ios::binary) << contents;
  }
  // Every file of the directory with its contents.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    DIR* dir = opendir(path_.c_str());
    if (dir == nullptr) return files;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || name == kSharedLockFileName) continue;  // the rewrite lock
      std::ifstream in(path_ + "/" + name, std::ios::binary);
      std::stringstream contents;
      contents << in.rdbuf();
      files[name] = contents.str();
    }
    closedir(dir);
    return files;
  }

 private:
  std::string path_;
  std::string previous_;
};

// Records each command line and reports success without touching a file, which leaves the
// directory as it was just before the renames.
class FakeRunner : public CommandRunner {
 public:
  int Run(const std::string& command_line, Attach, int) override {
    commands.push_back(command_line);
    return 0;
  }
  int RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd) override {
    return Run(argv.empty() ? std::string() : argv[0], attach, caller_fd);
  }
  int RunShell() override { return 0; }
  void SetLineCheck(std::function<bool()>) override {}
  std::vector<std::string> commands;
};

using Files = std::map<std::string, std::string>;

// The earlier backup makes the del command necessary: its contents must give way to the old table.
TEST(RunAreaConverterTest, ConvertsKeepingTheOldTable) {
  ScratchDir dir;
  dir.Write("flsearch.qx", kOldTable);
  dir.Write("flsearch.bak", "an earlier backup\r\n");
  std::string interpreter_messages;
  // The interpreter's messages are collected only to explain a failed comparison of the files.
  DosCommandInterpreter interpreter([&](std::string_view text) { interpreter_messages += text; });
  std::ostringstream screen;
  EXPECT_EQ(RunAreaConverter(interpreter, screen), 0);
  EXPECT_EQ(screen.str(), kScreenDone);
  EXPECT_EQ(dir.Files(), (Files{{"flsearch.qx", kNewTable}, {"flsearch.bak", kOldTable}}))
      << interpreter_messages;

  // A second run sees the 1.76 table, refuses, and changes nothing.
  std::ostringstream second;
  FakeRunner fake;
  EXPECT_EQ(RunAreaConverter(fake, second), 1);
  EXPECT_EQ(second.str(), std::string("\x1b[2J\x1b[HConverting flsearch.qx 1.75 to 1.76\r\n") +
                              kAlreadyConvertedMessage + "\r\n");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_EQ(dir.Files(), (Files{{"flsearch.qx", kNewTable}, {"flsearch.bak", kOldTable}}));
}

// The directory must end with exactly two files, so the stale NEW.QX has to be replaced rather
// than left beside a second new.qx. The lower-case names come from the targets of the REN
// commands.
TEST(RunAreaConverterTest, NamesInAnyCase) {
  ScratchDir dir;
  dir.Write("FLSEARCH.QX", kOldTable);
  dir.Write("NEW.QX", "stale");
  std::string interpreter_messages;
  DosCommandInterpreter interpreter([&](std::string_view text) { interpreter_messages += text; });
  std::ostringstream screen;
  EXPECT_EQ(RunAreaConverter(interpreter, screen), 0);
  EXPECT_EQ(dir.Files(), (Files{{"flsearch.qx", kNewTable}, {"flsearch.bak", kOldTable}}))
      << interpreter_messages;
}

TEST(RunAreaConverterTest, RunsTheThreeCommandsInOrder) {
  ScratchDir dir;
  dir.Write("flsearch.qx", kOldTable);
  FakeRunner fake;
  std::ostringstream screen;
  EXPECT_EQ(RunAreaConverter(fake, screen), 0);
  EXPECT_THAT(fake.commands, testing::ElementsAre("del flsearch.bak", "REN flsearch.qx flsearch.bak",
                                                  "REN New.QX flsearch.qx"));
  // The fake changed no names: new.qx holds the converted table beside the old.
  EXPECT_EQ(dir.Files(), (Files{{"flsearch.qx", kOldTable}, {"new.qx", kNewTable}}));
}

TEST(RunAreaConverterTest, MissingTableWritesNothing) {
  ScratchDir dir;
  FakeRunner fake;
  std::ostringstream screen;
  EXPECT_EQ(RunAreaConverter(fake, screen), 1);
  EXPECT_EQ(screen.str(),
            "\x1b[2J\x1b[HConverting flsearch.qx 1.75 to 1.76\r\n"
            "flsearch.qx not found in the current directory; nothing changed.\r\n");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_TRUE(dir.Files().empty());
}

// Runs the built program in `dir`, returning its exit status and stdout.
int RunProgram(const std::string& dir, std::string* out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(QELMO_BIN_DIR "/areaconv", "areaconv", static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers the child copied from the test process,
    // which would otherwise run or be written twice.
    _exit(127);
  }
  // With the parent's write end still open, the read loop would never see end of file.
  close(pipe_fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // Waits only after the pipe is drained, as a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AreaconvProgramTest, ConvertsThenRefuses) {
  ScratchDir dir;
  dir.Write("flsearch.qx", kOldTable);
  dir.Write("flsearch.bak", "older");
  std::string out;
  ASSERT_EQ(RunProgram(dir.path(), &out), 0);
  EXPECT_EQ(out, kScreenDone);
  EXPECT_EQ(dir.Files(), (Files{{"flsearch.qx", kNewTable}, {"flsearch.bak", kOldTable}}));

  // RunProgram appends, so without this the first run's text would still be there.
  out.clear();
  EXPECT_EQ(RunProgram(dir.path(), &out), 1);
  EXPECT_THAT(out, testing::HasSubstr(kAlreadyConvertedMessage));
  EXPECT_EQ(dir.Files(), (Files{{"flsearch.qx", kNewTable}, {"flsearch.bak", kOldTable}}));
}

// The exit status and an empty directory together show that the program stopped before creating
// new.qx.
TEST(AreaconvProgramTest, MissingTable) {
  ScratchDir dir;
  std::string out;
  EXPECT_EQ(RunProgram(dir.path(), &out), 1);
  EXPECT_THAT(out, testing::HasSubstr("flsearch.qx not found"));
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
}  // namespace qelmo
