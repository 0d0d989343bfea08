// qxconfig end to end: the built program in a real terminal (tmux at 80x25,
// TERM=tmux-256color), driven with send-keys and read back with
// capture-pane; the files it writes are compared byte for byte and read
// back with the door's own readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/area_table.h"
#include "common/door_config.h"
#include "common/protocol_table.h"
#include "platform/shared_file.h"
#include "tests/support/test_processes.h"

extern char** environ;

namespace qelmo {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path);

// Runs argv, waits, returns its standard output. The output goes through a
// file, not a pipe: a tmux server started by the command keeps its
// descriptors open for as long as it runs.
std::string RunCapture(const std::vector<std::string>& args) {
  char name[] = "/tmp/qxconfig-test-out-XXXXXX";
  int out = mkstemp(name);
  if (out < 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  std::string text;
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    text = ReadFile(name);
  }
  unlink(name);
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A scratch directory with qxconfig running in it inside a private tmux
// server; everything goes when the object does.
class QxconfigSession {
 public:
  explicit QxconfigSession(int rows = 25) {
    char pattern[] = "/tmp/qxconfig-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    static std::atomic<int> counter{0};
    socket_ = "qxconfig-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    conf_ = dir_ + "/.tmux.conf";
    WriteFile(conf_,
              "set -g default-terminal tmux-256color\n"
              "set -g status off\n"
              "set -g remain-on-exit on\n");
    rows_ = rows;
  }

  ~QxconfigSession() {
    if (started_) Tmux({"kill-server"});
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, std::string_view contents) const {
    WriteFile(Path(name), contents);
  }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }

  // Starts qxconfig; `shell_prefix` runs before it in the pane's shell and
  // `after` after it. The shell writes qxconfig's exit status to a file (a
  // tmux server does not always collect a pane's status in time) and ends
  // with that status, so the pane's "Pane is dead" line tells qxconfig's.
  void Start(const std::string& shell_prefix = "", const std::string& after = "") {
    std::string command = "(" + shell_prefix + "exec env LANG=C.UTF-8 " +
                          std::string(QELMO_BIN_DIR) + "/qxconfig); qx=$?; echo $qx > .qxconfig-status" +
                          after + "; exit $qx";
    Tmux({"-f", conf_, "new-session", "-d", "-s", "qx", "-x", "80", "-y", std::to_string(rows_),
          "-c", dir_, command});
    started_ = true;
    ASSERT_TRUE(rows_ < 25 || WaitFor("Qelmo Configuration Program")) << Report();
  }

  void Keys(std::initializer_list<std::string> keys) {
    std::vector<std::string> args = {"send-keys", "-t", "qx"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  void Type(const std::string& text) { Tmux({"send-keys", "-t", "qx", "-l", text}); }

  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "qx"}); }
  // The waits fail with what qxconfig did meanwhile: still running, or how
  // it ended, and the screen. A dead pane shows nothing more: the wait for a
  // text ends there.
  ::testing::AssertionResult WaitFor(const std::string& text) {
    std::string screen;
    WaitUntil([&] {
      screen = Screen();
      return screen.find(text) != std::string::npos || screen.find("Pane is dead") != std::string::npos;
    });
    if (screen.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" never appeared; " << Report();
  }
  ::testing::AssertionResult WaitForFile(const std::string& name, const std::string& contents) {
    if (WaitUntil([&] { return Read(name) == contents; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " never got the expected contents; " << Report();
  }
  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "qx", format});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  ::testing::AssertionResult WaitExited() {
    if (WaitUntil([&] { return Read(".qxconfig-status").find('\n') != std::string::npos; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "qxconfig did not end; " << Report();
  }
  // qxconfig's exit status as the shell saw it ("143" after SIGTERM).
  std::string ExitStatus() {
    std::string status = Read(".qxconfig-status");
    while (!status.empty() && status.back() == '\n') status.pop_back();
    return status;
  }
  // How qxconfig ended, in its own terms (a shell's 128+N is signal N).
  std::string HowItEnded() {
    const std::string status = ExitStatus();
    if (status.empty()) return "qxconfig is still running";
    const int code = std::atoi(status.c_str());
    if (code > 128 && code < 128 + NSIG) {
      return "qxconfig was killed by signal " + std::to_string(code - 128) + " (" + strsignal(code - 128) + ")";
    }
    return "qxconfig exited with status " + status;
  }
  std::string Report() { return HowItEnded() + "; the screen:\n" + Screen(); }
  pid_t PanePid() { return static_cast<pid_t>(std::stoi(Format("#{pane_pid}"))); }

  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return RunCapture(args);
  }

  // From the main menu (Quit highlighted) into one of the editors.
  void OpenAreas() {
    Keys({"Down", "Enter"});
  }
  void OpenProtocols() { Keys({"Up", "Enter"}); }
  // Door form with the default name offered; `name` typed over it if given.
  void OpenDoorForm(const std::string& name = "") {
    Keys({"Escape"});
    ASSERT_TRUE(WaitFor("[ Enter Configuration File Name ]"));
    if (!name.empty()) {
      for (int i = 0; i < 9; ++i) Keys({"BSpace"});
      Type(name);
    }
    Keys({"Enter"});
    ASSERT_TRUE(WaitFor("[ Editing : "));
  }
  // F8 to the main menu, then Quit; the program must end with status 0.
  void Quit() {
    Keys({"F8"});
    ASSERT_TRUE(WaitFor("Qelmo Configuration Program"));
    Keys({"Enter"});
    ASSERT_TRUE(WaitExited());
    EXPECT_EQ(ExitStatus(), "0") << HowItEnded();
  }

 private:
  std::string dir_;
  std::string socket_;
  std::string conf_;
  int rows_ = 25;
  bool started_ = false;
};

const char kDefaultConfig[] =
    "C:\\QuickPth\r\nYour BBS\r\nU/LPath\r\nC:\\QuickPth\\System.log\r\nZipster\r\nD2\r\n10\r\n"
    "3\r\nA1\r\nE\r\nZIP\r\nE\r\n1\r\n2400\r\n00:01\r\n23:59\r\nE\r\n"
    "EZTAPE Restore /w 0 /m 0 /k 0 /t D:\\TEMP\\ /s \\BACKUP\\F$\r\nD\r\nD:\\TEMP\\\r\n3\r\nXX\r\n"
    "E\r\n1\r\nD:\\DL\\PRIVATE\\\r\n";

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

TEST(QxconfigTmuxTest, NewConfigurationFromDefaultsWithF10) {
  QxconfigSession s;
  s.Start();
  s.OpenDoorForm();
  EXPECT_NE(s.Screen().find("BBS Path: C:\\QuickPth"), std::string::npos);
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("Qelmo.cnf", kDefaultConfig)) << s.Read("Qelmo.cnf");
  s.Quit();
  DoorConfig config;
  ASSERT_TRUE(ReadDoorConfig(s.Read("Qelmo.cnf"), &config).ok());
  EXPECT_EQ(config.bbs_path, "C:\\QuickPth\\");
  EXPECT_EQ(config.minimum_baud, 2400);
  EXPECT_EQ(config.node_number, 1);
}

TEST(QxconfigTmuxTest, FileNameRules) {
  QxconfigSession s;
  s.Start();
  s.OpenDoorForm("mybbs");
  EXPECT_NE(s.Screen().find("[ Editing : mybbs.CNF ]"), std::string::npos);
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("mybbs.CNF", kDefaultConfig));
  // F9 asks again; twelve characters without a dot keep their last twelve.
  s.Keys({"F9"});
  ASSERT_TRUE(s.WaitFor("[ Enter Configuration File Name ]"));
  for (int i = 0; i < 9; ++i) s.Keys({"BSpace"});
  s.Type("ABCDEFGHIJKL");
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("[ Editing : EFGHIJKL.CNF ]"));
  // An empty name goes back to the main menu.
  s.Keys({"F9"});
  ASSERT_TRUE(s.WaitFor("[ Enter Configuration File Name ]"));
  for (int i = 0; i < 9; ++i) s.Keys({"BSpace"});
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Edit Protocol Configuration File"));
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitExited());
  EXPECT_FALSE(s.Exists("EFGHIJKL.CNF"));
}

// Edits with the upper-case and ":" rules, the Up and PgDn targets, a value
// with a comma kept whole, and the door's reader on the result.
TEST(QxconfigTmuxTest, DoorFormEdits) {
  QxconfigSession s;
  std::vector<std::string> lines = {
      "C:\\QuickPth", "Commas, Quotes \"and\" All", "U/LPath", "C:\\QuickPth\\System.log",
      "Zipster", "D2", "10", "3", "A1", "E", "ZIP", "E", "1", "2400", "00:01", "23:59", "E",
      "EZTAPE F$", "D", "D:\\TEMP\\", "3", "XX", "E", "1", "D:\\DL\\PRIVATE\\"};
  s.Write("MYBBS.CNF", Lines(lines));
  s.Start();
  s.OpenDoorForm("mybbs");
  // Tab 1, BBS path: cleared and retyped.
  s.Keys({"C-Home"});
  s.Type("C:\\BBS");
  s.Keys({"Tab"});
  s.Type("2");  // tab 2, node
  // PgUp to tab 1, Up from there lands on "Log Off From Qelmo?".
  s.Keys({"PageUp", "Up"});
  s.Type("d");
  // PgDn lands on "Tape Directory".
  s.Keys({"PageDown", "C-Home"});
  s.Type("E:\\TAPE\\");
  // Enter wraps to tab 1; eight Downs reach the start time (tab 9).
  s.Keys({"Enter"});
  for (int i = 0; i < 8; ++i) s.Keys({"Down"});
  s.Type("12345");
  s.Keys({"Enter"});
  s.Type("2300");  // end time: "2300" over "23:59" leaves "23009"
  s.Keys({"Tab"});
  s.Type("e");  // tape switch, upper-cased
  s.Keys({"Tab", "Tab"});
  s.Type("b3");  // ratio exempt flag, upper-cased
  s.Keys({"F10"});
  lines[0] = "C:\\BBS";
  lines[23] = "2";
  lines[16] = "D";
  lines[19] = "E:\\TAPE\\";
  lines[14] = "12:45";
  lines[15] = "23009";
  lines[18] = "E";
  lines[5] = "B3";
  ASSERT_TRUE(s.WaitForFile("MYBBS.CNF", Lines(lines))) << s.Read("MYBBS.CNF");
  // After F10 the form goes on at tab 1; the archive extension (tab 7)
  // stays as typed, and entering the end time again puts its colon back.
  for (int i = 0; i < 6; ++i) s.Keys({"Down"});
  s.Type("arj");
  s.Keys({"Down", "Down", "Down", "F10"});
  lines[10] = "arj";
  lines[15] = "23:09";
  ASSERT_TRUE(s.WaitForFile("MYBBS.CNF", Lines(lines))) << s.Read("MYBBS.CNF");
  s.Quit();

  DoorConfig config;
  Status status = ReadDoorConfig(s.Read("MYBBS.CNF"), &config);
  ASSERT_TRUE(status.ok()) << status.reason();
  EXPECT_EQ(config.bbs_path, "C:\\BBS\\");
  EXPECT_EQ(config.bbs_name, "Commas, Quotes \"and\" All");
  EXPECT_EQ(config.node_number, 2);
  EXPECT_EQ(config.download_hours_start_hour, 12);
  EXPECT_EQ(config.download_hours_start_minute, 45);
  EXPECT_EQ(config.ratio_exempt_flag_set, 2);
  EXPECT_TRUE(TapeEnabled(config));
  EXPECT_FALSE(LogoffEnabled(config));
  EXPECT_EQ(config.archive_extension, "arj");
}

// A short file: the lines it has, defaults for the rest; an empty line
// shown "as loaded" still takes a key. The sysop is told, and the file as
// it was is kept before F10 writes over it.
TEST(QxconfigTmuxTest, ShortConfigurationKeepsDefaults) {
  QxconfigSession s;
  s.Write("Qelmo.cnf", "C:\\SHORT\r\n\r\nUP\r\n");  // no node line at all
  s.Write("NOEOL.CNF", std::string("C:\\X\r\nNa\0me\r\nU", 14));
  s.Start();
  s.OpenDoorForm();
  ASSERT_TRUE(s.WaitFor("Qelmo.cnf: only 3 of 25 lines (line 4).")) << s.Screen();
  ASSERT_TRUE(s.WaitFor("The file as it was is kept as Qelmo.bad.")) << s.Screen();
  EXPECT_EQ(s.Read("Qelmo.bad"), "C:\\SHORT\r\n\r\nUP\r\n");
  s.Keys({"x", "F10"});
  std::string want = kDefaultConfig;
  want.replace(0, std::string("C:\\QuickPth\r\nYour BBS\r\nU/LPath").size(), "C:\\SHORT\r\n\r\nUP");
  ASSERT_TRUE(s.WaitForFile("Qelmo.cnf", want)) << s.Read("Qelmo.cnf");
  s.Keys({"F9"});
  ASSERT_TRUE(s.WaitFor("[ Enter Configuration File Name ]"));
  for (int i = 0; i < 9; ++i) s.Keys({"BSpace"});
  s.Type("noeol.cnf");
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("The file as it was is kept as NOEOL.BAD.")) << s.Screen();
  s.Keys({"x", "F10"});
  want = kDefaultConfig;
  want.replace(0, std::string("C:\\QuickPth\r\nYour BBS\r\nU/LPath").size(),
               std::string("C:\\X\r\nNa\0me\r\nU", 14));
  ASSERT_TRUE(s.WaitForFile("NOEOL.CNF", want)) << s.Read("NOEOL.CNF");
  s.Quit();
}

// A configuration file the door would refuse, or one a save would cut
// short, is kept as it is when the form opens; a sound one, an empty one
// and a new name make no copy.
TEST(QxconfigTmuxTest, DamagedConfigurationIsKeptWhenTheFormOpens) {
  std::string sound = kDefaultConfig;
  std::string out_of_range = sound;
  out_of_range.replace(out_of_range.find("\r\n10\r\n"), 6, "\r\n99999\r\n");  // line 7, the ratio
  std::string files_bbs;  // a FILES.BBS opened by mistake
  for (int i = 1; i <= 30; ++i) files_bbs += "FILE" + std::to_string(i) + ".ZIP  A file of the list\r\n";
  std::string first_25;
  for (int i = 1; i <= 25; ++i) first_25 += "FILE" + std::to_string(i) + ".ZIP  A file of the list\r\n";
  struct Case {
    const char* name;
    std::string typed, file, contents;
    std::string problem, copy;  // "" when nothing is kept
    std::string saved;          // the file after F10
  };
  const Case cases[] = {
      {"NumberOutOfRange", "", "Qelmo.cnf", out_of_range,
       "Qelmo.cnf: number out of the 16-bit range (line 7).", "Qelmo.bad", out_of_range},
      {"ListOpenedByMistake", "FILES.BBS", "FILES.BBS", files_bbs,
       "FILES.BBS: more than 25 lines; what follows line 25 is not saved.", "FILES.BAD", first_25},
      {"Sound", "", "Qelmo.cnf", sound + "\x1a", "", "", sound},
      {"Empty", "", "Qelmo.cnf", "", "", "", sound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QxconfigSession s;
    s.Write(c.file, c.contents);
    s.Start();
    s.OpenDoorForm(c.typed);
    if (!c.copy.empty()) {
      ASSERT_TRUE(s.WaitFor(c.problem)) << s.Screen();
      ASSERT_TRUE(s.WaitFor("The file as it was is kept as " + c.copy + ".")) << s.Screen();
      EXPECT_EQ(s.Read(c.copy), c.contents);
      EXPECT_EQ(s.Read(c.file), c.contents);
      s.Keys({"x"});
    }
    s.Keys({"F10"});
    ASSERT_TRUE(s.WaitForFile(c.file, c.saved)) << s.Read(c.file);
    if (!c.copy.empty()) {
      EXPECT_EQ(s.Read(c.copy), c.contents);
    }
    std::vector<std::string> bad;
    for (const auto& entry : fs::directory_iterator(s.Path(""))) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && (name.substr(name.size() - 4) == ".bad" || name.substr(name.size() - 4) == ".BAD")) {
        bad.push_back(name);
      }
    }
    EXPECT_EQ(bad, c.copy.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.copy});
    s.Quit();
  }
}

TEST(QxconfigTmuxTest, ProtocolStarterRecordAndKeyList) {
  QxconfigSession s;
  s.Write("protocol.qx", "");
  s.Start();
  s.OpenProtocols();
  ASSERT_TRUE(s.WaitFor("[ Protocol Configuration File ]"));
  ASSERT_TRUE(s.WaitForFile("protocol.qx", "\"U\",\"Z\",\"Utilities\",10,\"Dsz rz\",\"D\",0\r\n"));
  s.Keys({"Tab"});
  ASSERT_TRUE(s.WaitFor("Keys Used: ZA"));
  // Up from the first field lands on the result type (tab 6): a typed E
  // sets the file count to 1.
  s.Keys({"PageUp", "Up"});
  s.Type("E");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("protocol.qx", "\"U\",\"Z\",\"Utilities\",1,\"Dsz rz\",\"E\",0\r\n"))
      << s.Read("protocol.qx");
  // PgDn lands on the command (tab 5).
  s.Keys({"PageDown", "C-Home"});
  s.Type("rz -b");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("protocol.qx", "\"U\",\"Z\",\"Utilities\",1,\"rz -b\",\"E\",0\r\n"))
      << s.Read("protocol.qx");
  s.Quit();
}

TEST(QxconfigTmuxTest, ProtocolAddDeleteSave) {
  QxconfigSession s;
  const std::string zmodem = "\"D\",\"Z\",\"Zmodem\",10,\"sz B$\",\"D\",0\r\n";
  const std::string xmodem = "\"D\",\"X\",\"Xmodem\",1,\"sx\",\"E\",0\r\n";
  s.Write("protocol.qx", zmodem + xmodem);
  s.Start();
  s.OpenProtocols();
  // The number at (3,72) overwrites the label's last blank.
  ASSERT_TRUE(s.WaitFor("Record Number: 1 "));
  // F7 then F8: nothing reaches the file.
  s.Keys({"F7"});
  ASSERT_TRUE(s.WaitFor("Record Number: 3"));
  s.Keys({"F8"});
  ASSERT_TRUE(s.WaitFor("Qelmo Configuration Program"));
  EXPECT_EQ(s.Read("protocol.qx"), zmodem + xmodem);
  s.OpenProtocols();
  ASSERT_TRUE(s.WaitFor("Record Number: 1"));
  s.Keys({"F7"});
  ASSERT_TRUE(s.WaitFor("Record Number: 3"));
  s.Type("d");
  s.Keys({"Tab"});
  ASSERT_TRUE(s.WaitFor("Keys Used: ZXA"));
  s.Type("y");
  s.Keys({"F10"});
  const std::string added = "\"D\",\"Y\",\"\",1,\"\",\" \",0\r\n";
  ASSERT_TRUE(s.WaitForFile("protocol.qx", zmodem + xmodem + added)) << s.Read("protocol.qx");
  s.Keys({"Tab"});
  ASSERT_TRUE(s.WaitFor("Keys Used: ZXYA"));
  // Record 2 deleted: on disk at once, record 1 shown.
  s.Keys({"F3", "F6"});
  ASSERT_TRUE(s.WaitForFile("protocol.qx", zmodem + added)) << s.Read("protocol.qx");
  ASSERT_TRUE(s.WaitFor("Record Number: 1"));
  // A description edited on record 2, then F4, is lost; a key is kept.
  s.Keys({"F4", "Tab", "Tab"});
  s.Type("Lost");
  s.Keys({"PageUp", "Tab"});
  s.Type("q");
  s.Keys({"F4", "F4", "F10"});
  const std::string added_q = "\"D\",\"Q\",\"\",1,\"\",\" \",0\r\n";
  ASSERT_TRUE(s.WaitForFile("protocol.qx", zmodem + added_q)) << s.Read("protocol.qx");
  s.Quit();

  ProtocolTable table;
  ASSERT_TRUE(LoadProtocols(s.Read("protocol.qx"), 9600, &table).ok());
  ASSERT_EQ(table.download_protocol_count, 2);
  EXPECT_EQ(table.download_protocols[0].command, "sz 9600");
  EXPECT_EQ(table.download_protocols[1].key, "Q");
}

TEST(QxconfigTmuxTest, ProtocolDeleteLastRecordThenAdd) {
  QxconfigSession s;
  s.Write("protocol.qx", "\"D\",\"Z\",\"Zmodem\",10,\"sz\",\"D\",0\r\n");
  s.Start();
  s.OpenProtocols();
  ASSERT_TRUE(s.WaitFor("Zmodem"));
  s.Keys({"F6"});
  ASSERT_TRUE(s.WaitForFile("protocol.qx", ""));
  // The empty table shows an empty record 1; F6 again only chirps.
  s.Keys({"F6", "F7"});
  s.Type("u");
  s.Keys({"Tab"});
  s.Type("k");
  s.Keys({"Tab"});
  s.Type("Kermit");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("protocol.qx", "\"U\",\"K\",\"Kermit\",1,\"\",\" \",0\r\n"))
      << s.Read("protocol.qx");
  s.Quit();
}

TEST(QxconfigTmuxTest, MissingOrCorruptProtocolFile) {
  for (const char* contents : {static_cast<const char*>(nullptr), "\"D\",\"Z\",\"Zmodem\",10\r\n",
                               "\"D\",\"Z\",\"Zmodem\",99999,\"sz\",\"D\",0\r\n"}) {
    QxconfigSession s;
    if (contents) s.Write("PROTOCOL.QX", contents);
    s.Start();
    s.OpenProtocols();
    ASSERT_TRUE(s.WaitFor(
        "Protocol.qx missing or corrupted..Creating new file...Hit any key to continue"));
    s.Keys({"x"});
    ASSERT_TRUE(s.WaitFor("Edit Protocol Configuration File"));
    EXPECT_EQ(s.Read("protocol.qx"), "\"D\",\"Z\",\"Zmodem\",10,\"DSZ SZ\",\"D\",0\r\n");
    EXPECT_FALSE(s.Exists("PROTOCOL.QX"));
    s.Keys({"Enter"});
    ASSERT_TRUE(s.WaitExited());
  }
}

// A damaged table is kept, under a name the screen shows, before the
// editor writes its one-line default; a missing one just gets the default.
TEST(QxconfigTmuxTest, DamagedTableIsKeptBeforeTheNewFile) {
  const std::string three_protocols =
      "\"D\",\"Z\",\"Zmodem\",10,\"sz B$\",\"D\",0\r\n"
      "\"D\",\"X\",\"Xmodem\",1,\"sx\",\"D\",0\r\n"
      "\"U\",\"Z\",\"Zmodem\",10,\"rz\",\"D\",0\r\n";
  std::string one_item_short = three_protocols;
  one_item_short.erase(one_item_short.find(",\"sz B$\""), 8);  // record 1 lacks its command
  const std::string protocol_message = "Protocol.qx missing or corrupted..Creating new file...Hit any key to continue";
  const std::string area_message = "Flsearch.qx Missing or corrupted...Creating new file...Hit any key to continue";
  struct Case {
    const char* name;
    bool areas;                        // the area table editor, else the protocol editor
    std::string file, contents;        // as the sysop left it
    std::string earlier_copy;          // protocol.bad already there, holding this
    std::string problem, copy;         // the line the screen shows; the copy's name
  };
  const Case cases[] = {
      {"RecordLacksAnItem", false, "PROTOCOL.QX", one_item_short, "",
       "protocol.qx: record cut short by the end of the file (record 3).", "PROTOCOL.BAD"},
      {"NumberOutOfRange", false, "protocol.qx", "\"D\",\"Z\",\"Zmodem\",99999,\"sz\",\"D\",0\r\n", "",
       "protocol.qx: number out of the 16-bit range: 99999 (record 1).", "protocol.bad"},
      {"EarlierCopyIsKept", false, "protocol.qx", one_item_short, "an earlier copy\r\n",
       "protocol.qx: record cut short by the end of the file (record 3).", "protocol.b01"},
      {"SameCopyIsUsedAgain", false, "protocol.qx", one_item_short, one_item_short,
       "protocol.qx: record cut short by the end of the file (record 3).", "protocol.bad"},
      {"AreaLacksAnItem", true, "flsearch.qx", "\"C:\\DL\\UTIL\",\"Utilities\",10,\"XX\",\"N\"\r\n\"C:\\DL\\GAMES\",\"Games\",20,\"A1\"\r\n", "",
       "flsearch.qx: record cut short by the end of the file (record 2).", "flsearch.bad"},
      {"AreaUnclosedQuote", true, "Flsearch.QX", "\"C:\\DL\\UTIL\",\"Utilities\r\n", "",
       "flsearch.qx: quoted item without closing quote (record 1).", "Flsearch.bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QxconfigSession s;
    s.Write(c.file, c.contents);
    if (!c.earlier_copy.empty()) s.Write("protocol.bad", c.earlier_copy);
    s.Start();
    if (c.areas) {
      s.OpenAreas();
    } else {
      s.OpenProtocols();
    }
    ASSERT_TRUE(s.WaitFor(c.areas ? area_message : protocol_message)) << s.Screen();
    ASSERT_TRUE(s.WaitFor(c.problem)) << s.Screen();
    ASSERT_TRUE(s.WaitFor("The file as it was is kept as " + c.copy + ".")) << s.Screen();
    // Nothing is written before the key.
    EXPECT_EQ(s.Read(c.file), c.contents);
    EXPECT_EQ(s.Read(c.copy), c.contents);
    if (!c.earlier_copy.empty() && c.earlier_copy != c.contents) {
      EXPECT_EQ(s.Read("protocol.bad"), c.earlier_copy);
    }
    s.Keys({"x"});
    ASSERT_TRUE(s.WaitFor("Edit Protocol Configuration File")) << s.Screen();
    EXPECT_EQ(s.Read(c.areas ? "flsearch.qx" : "protocol.qx"),
              c.areas ? "\"c:\\dl\\util\",\"Utilities\",10,\"XX\",\"N\"\r\n" : "\"D\",\"Z\",\"Zmodem\",10,\"DSZ SZ\",\"D\",0\r\n");
    EXPECT_EQ(s.Read(c.copy), c.contents);
    s.Keys({"Enter"});
    ASSERT_TRUE(s.WaitExited());
  }
}

// A damaged table whose copy cannot be written (the file-size limit, as a
// full disk would) is left as it is; so is one that cannot be read at all.
TEST(QxconfigTmuxTest, DamagedTableThatCannotBeKeptIsLeftAlone) {
  const std::string damaged = "\"D\",\"Z\",\"Zmodem\",10\r\n";
  {
    QxconfigSession s;
    s.Write("protocol.qx", damaged);
    s.Start("ulimit -f 0; ");
    s.OpenProtocols();
    ASSERT_TRUE(s.WaitFor("No copy of it could be kept (")) << s.Screen();
    ASSERT_TRUE(s.WaitFor("Nothing was changed on disk.")) << s.Screen();
    s.Keys({"x"});
    ASSERT_TRUE(s.WaitFor("Edit Protocol Configuration File")) << s.Screen();
    EXPECT_EQ(s.Read("protocol.qx"), damaged);
    EXPECT_FALSE(s.Exists("protocol.bad"));
    s.Keys({"Enter"});
    ASSERT_TRUE(s.WaitExited());
  }
}

TEST(QxconfigTmuxTest, UnreadableTableIsLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads whatever the modes say";
  const std::string damaged = "\"D\",\"Z\",\"Zmodem\",10\r\n";
  {
    QxconfigSession s;
    s.Write("protocol.qx", damaged);
    chmod(s.Path("protocol.qx").c_str(), 0);
    s.Start();
    s.OpenProtocols();
    ASSERT_TRUE(s.WaitFor("Could not read protocol.qx: Access denied.")) << s.Screen();
    ASSERT_TRUE(s.WaitFor("Nothing was changed on disk.")) << s.Screen();
    s.Keys({"x"});
    ASSERT_TRUE(s.WaitFor("Edit Protocol Configuration File")) << s.Screen();
    chmod(s.Path("protocol.qx").c_str(), 0644);
    EXPECT_EQ(s.Read("protocol.qx"), damaged);
    s.Keys({"Enter"});
    ASSERT_TRUE(s.WaitExited());
  }
}

const char kArea1[] = "\"C:\\DL\\UTIL\",\"Utilities\",10,\"XX\",\"N\"\r\n";
const char kArea2[] = "\"C:\\DL\\GAMES\",\"Games, Fun and More\",20,\"A1\",\"Y\"\r\n";
const char kArea3[] = "\"D:\\SYSOP\",\"Sysop only\",100,\"d2\",\"N\"\r\n";

TEST(QxconfigTmuxTest, AreaAddF10AndPagedAway) {
  QxconfigSession s;
  s.Write("flsearch.qx", std::string(kArea1) + kArea2 + kArea3);
  s.Start();
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("[ File Configuration Menu ]"));
  ASSERT_TRUE(s.WaitFor("C:\\DL\\UTIL"));
  // F7 then F10 with nothing typed: an empty path, security 5, XX, N.
  s.Keys({"F7"});
  ASSERT_TRUE(s.WaitFor("Record Number:  4"));
  EXPECT_EQ(s.Screen().find("C:\\DL\\UTIL"), std::string::npos) << "blank fields for the new record";
  s.Keys({"F10"});
  const std::string empty_record = "\"\",\"\",5,\"XX\",\"N\"\r\n";
  const std::string four = std::string(kArea1) + kArea2 + kArea3 + empty_record;
  ASSERT_TRUE(s.WaitForFile("flsearch.qx", four)) << s.Read("flsearch.qx");
  // F7, F4 (to record 1), F10: the added record has no path and stays out.
  s.Keys({"F7"});
  ASSERT_TRUE(s.WaitFor("Record Number:  5"));
  s.Keys({"F4"});
  ASSERT_TRUE(s.WaitFor("Record Number:  1"));
  s.Type("X");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("flsearch.qx", "\"X:\\DL\\UTIL\",\"Utilities\",10,\"XX\",\"N\"\r\n" +
                                               std::string(kArea2) + kArea3 + empty_record))
      << s.Read("flsearch.qx");
  s.Quit();
}

TEST(QxconfigTmuxTest, AreaDeleteMiddleRecordAndUpTargets) {
  QxconfigSession s;
  s.Write("flsearch.qx",
          std::string(kArea1) + "\"C:\\DL\\LONG\",\"A name of twenty-six chars\",5,\"XX\",\"N\"\r\n" +
              kArea3);
  s.Start();
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("Record Number:  1"));
  s.Keys({"F4"});
  ASSERT_TRUE(s.WaitFor("A name of twenty-six chars "));
  s.Keys({"F6"});
  ASSERT_TRUE(s.WaitForFile("flsearch.qx", std::string(kArea1) + kArea3)) << s.Read("flsearch.qx");
  ASSERT_TRUE(s.WaitFor("Record Number:  1"));
  s.Keys({"F4"});
  ASSERT_TRUE(s.WaitFor("D:\\SYSOP"));
  ASSERT_TRUE(s.WaitFor("Record Number:  2"));
  // Up on the path stays there; from the flag (PgDn) Up reaches security,
  // Up again the area name, skipping "free".
  s.Keys({"Up"});
  s.Type("E");
  s.Keys({"PageDown"});
  s.Type("b");
  s.Keys({"Up", "C-Home"});
  s.Type("90");
  s.Keys({"Up", "C-Home"});
  s.Type("Sysop");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("flsearch.qx",
                            std::string(kArea1) + "\"E:\\SYSOP\",\"Sysop\",90,\"B2\",\"N\"\r\n"))
      << s.Read("flsearch.qx");
  s.Quit();

  AreaTable table;
  ASSERT_TRUE(LoadAreas(s.Read("flsearch.qx"), 100, {"", "XX", "", ""}, false, "", &table).ok());
  EXPECT_EQ(table.accessible.size(), 2u);
  EXPECT_EQ(table.all_paths[1], "E:\\SYSOP\\");
}

// F10 at once writes back exactly what was read: the demo's table (a name
// of 23 characters), a name longer than the 31-character field, a path
// longer than its field, a lower-case flag, an empty free item. A name the
// sysop does change is what the field holds.
TEST(QxconfigTmuxTest, AreaSaveWithoutEditsKeepsTheFile) {
  QxconfigSession s;
  const std::string demo = ReadFile(std::string(QELMO_SOURCE_DIR) + "/demo/bbs/flsearch.qx");
  ASSERT_NE(demo.find("Free Files (ratio free)"), std::string::npos);
  std::string table;
  for (char ch : demo) table += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const std::string long_name =
      "\"C:\\FILES\\A\\VERY\\DEEP\\DIRECTORY\\TREE\\AREA\",\"A name far longer than the field "
      "on the form\",5,\"a1\",\"\"\r\n";
  table += long_name;
  s.Write("flsearch.qx", table);
  // Every save puts a new file in place, so a save shows as a new inode.
  const auto inode = [&s] {
    struct stat st {};
    return stat(s.Path("flsearch.qx").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto save_and_wait = [&] {
    const ino_t before = inode();
    s.Keys({"F10"});
    return WaitUntil([&] { return inode() != before; });
  };
  s.Start();
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("Record Number:  1"));
  ASSERT_TRUE(save_and_wait());
  EXPECT_EQ(s.Read("flsearch.qx"), table);
  s.Keys({"F4"});
  ASSERT_TRUE(s.WaitFor("Free Files (ratio free)"));
  ASSERT_TRUE(save_and_wait());
  EXPECT_EQ(s.Read("flsearch.qx"), table);
  s.Keys({"F3", "F3"});
  ASSERT_TRUE(s.WaitFor("A name far longer than the fiel"));
  ASSERT_TRUE(save_and_wait());
  EXPECT_EQ(s.Read("flsearch.qx"), table);
  // Typing in the name field replaces the name with what the field holds.
  s.Keys({"Tab", "End", "BSpace"});
  s.Type("!");
  std::string edited = table;
  edited.replace(edited.find(long_name), long_name.size(),
                 "\"C:\\FILES\\A\\VERY\\DEEP\\DIRECTORY\\TREE\\AREA\",\"A name far longer than the fie!"
                 "\",5,\"a1\",\"\"\r\n");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitForFile("flsearch.qx", edited)) << s.Read("flsearch.qx");
  s.Quit();
}

TEST(QxconfigTmuxTest, AreaEmptyFileThenAdd) {
  QxconfigSession s;
  s.Write("flsearch.qx", "");
  s.Start();
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("Record Number:  1"));
  s.Type("C:\\NOWHERE");
  s.Keys({"F10"});
  // Count 0: nothing written. Then F7 and a burst of keys typed at once,
  // faster than the screen is drawn.
  s.Keys({"F7", "C:\\FILES\\NEW", "Tab", "New Area", "Tab", "y", "Tab", "C-Home", "20", "Tab",
          "b2", "F10"});
  ASSERT_TRUE(s.WaitForFile("flsearch.qx", "\"C:\\FILES\\NEW\",\"New Area\",20,\"B2\",\"Y\"\r\n"))
      << s.Read("flsearch.qx");
  s.Quit();
}

TEST(QxconfigTmuxTest, MissingOrCorruptAreaFile) {
  for (const char* contents :
       {static_cast<const char*>(nullptr), "\"C:\\DL\\UTIL\",\"Utilities\",10,\"XX\"\r\n",
        "\"C:\\DL\\UTIL\",\"Utilities\r\n"}) {
    QxconfigSession s;
    if (contents) s.Write("flsearch.qx", contents);
    s.Start();
    s.OpenAreas();
    ASSERT_TRUE(s.WaitFor(
        "Flsearch.qx Missing or corrupted...Creating new file...Hit any key to continue"));
    s.Keys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Edit File Areas"));
    EXPECT_EQ(s.Read("flsearch.qx"), "\"c:\\dl\\util\",\"Utilities\",10,\"XX\",\"N\"\r\n");
    s.Keys({"Enter"});
    ASSERT_TRUE(s.WaitExited());
  }
}

// A save that cannot be written (here: the file-size limit, as a full disk
// would) tells the sysop, keeps the old file and the form.
TEST(QxconfigTmuxTest, FailedSaveKeepsFileAndForm) {
  QxconfigSession s;
  s.Write("Qelmo.cnf", kDefaultConfig);
  s.Write("flsearch.qx", std::string(kArea1) + kArea2);
  s.Start("ulimit -f 0; ");
  s.OpenDoorForm();
  s.Keys({"C-Home"});
  s.Type("C:\\NEW");
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitFor("Could not save Qelmo.cnf"));
  EXPECT_EQ(s.Read("Qelmo.cnf"), kDefaultConfig);
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("BBS Path: C:\\NEW "));
  s.Keys({"F8"});
  ASSERT_TRUE(s.WaitFor("Edit File Areas"));
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("C:\\DL\\UTIL"));
  s.Keys({"F6"});
  ASSERT_TRUE(s.WaitFor("Could not save flsearch.qx"));
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("C:\\DL\\UTIL"));
  EXPECT_EQ(s.Read("flsearch.qx"), std::string(kArea1) + kArea2);
  for (const auto& entry : fs::directory_iterator(s.Path(""))) {
    EXPECT_EQ(entry.path().filename().string().find(".flsearch.qx."), std::string::npos)
        << "temporary file left";
  }
  s.Quit();
}

TEST(QxconfigTmuxTest, ReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  QxconfigSession s;
  s.Write("flsearch.qx", kArea1);
  chmod(s.Path("").c_str(), 0555);
  s.Start();
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("C:\\DL\\UTIL"));
  s.Keys({"F10"});
  ASSERT_TRUE(s.WaitFor("Could not save flsearch.qx"));
  EXPECT_EQ(s.Read("flsearch.qx"), kArea1);
  s.Keys({"Enter"});
  s.Quit();
  chmod(s.Path("").c_str(), 0755);
}

// A symbolic link stays a link (its target is replaced), the mode stays,
// and a save waits while a door holds the directory's lock.
TEST(QxconfigTmuxTest, SaveKeepsLinkAndModeAndWaitsForLock) {
  QxconfigSession s;
  fs::create_directory(s.Path("real"));
  s.Write("real/areas.qx", kArea1);
  chmod(s.Path("real/areas.qx").c_str(), 0640);
  fs::create_symlink("real/areas.qx", s.Path("flsearch.qx"));
  s.Write("protocol.qx", "\"D\",\"Z\",\"Zmodem\",10,\"sz\",\"D\",0\r\n");
  s.Start();
  s.OpenAreas();
  ASSERT_TRUE(s.WaitFor("C:\\DL\\UTIL"));
  s.Type("X");
  s.Keys({"F10"});
  const std::string saved = "\"X:\\DL\\UTIL\",\"Utilities\",10,\"XX\",\"N\"\r\n";
  ASSERT_TRUE(s.WaitForFile("real/areas.qx", saved)) << s.Read("real/areas.qx");
  EXPECT_TRUE(fs::is_symlink(s.Path("flsearch.qx")));
  struct stat st;
  ASSERT_EQ(stat(s.Path("real/areas.qx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  s.Keys({"F8"});
  ASSERT_TRUE(s.WaitFor("Edit File Areas"));
  s.OpenProtocols();
  ASSERT_TRUE(s.WaitFor("Zmodem"));
  {
    SharedFileLock lock(s.Path("protocol.qx"));
    ASSERT_EQ(lock.status().dos_code(), kDosOk);
    s.Keys({"PageDown"});
    s.Type("rz");
    s.Keys({"F10"});
    // The editor now waits for the lock, asleep on the directory's lock
    // file; the file stays as it was meanwhile.
    ASSERT_TRUE(WaitForBlockedLockRequests(s.Path(kSharedLockFileName), 1)) << s.Report();
    EXPECT_EQ(s.Read("protocol.qx"), "\"D\",\"Z\",\"Zmodem\",10,\"sz\",\"D\",0\r\n");
  }
  ASSERT_TRUE(s.WaitForFile("protocol.qx", "\"D\",\"Z\",\"Zmodem\",10,\"rz\",\"D\",0\r\n"))
      << s.Read("protocol.qx");
  s.Quit();
}

TEST(QxconfigTmuxTest, SmallTerminalThenResize) {
  QxconfigSession s(24);
  s.Start();
  ASSERT_TRUE(s.WaitFor("qxconfig needs a terminal of at least 80 columns and 25 lines."));
  EXPECT_NE(s.Screen().find("This one has 80 columns and 24 lines."), std::string::npos);
  s.Tmux({"resize-window", "-t", "qx", "-x", "80", "-y", "25"});
  ASSERT_TRUE(s.WaitFor("Qelmo Configuration Program"));
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitExited());
}

// SIGTERM ends the editor with the terminal given back: the shell after it
// finds the usual line discipline again and the full-screen picture gone.
TEST(QxconfigTmuxTest, SignalRestoresTerminal) {
  QxconfigSession s;
  s.Start("", "; stty -a > stty.txt");
  s.OpenDoorForm();
  pid_t shell = s.PanePid();
  std::string children =
      ReadFile("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  ASSERT_FALSE(children.empty());
  pid_t editor = static_cast<pid_t>(std::stoi(children));
  ASSERT_EQ(kill(editor, SIGTERM), 0);
  ASSERT_TRUE(s.WaitExited());
  EXPECT_EQ(s.ExitStatus(), "143");  // ended by SIGTERM, after the terminal was put back
  ASSERT_TRUE(WaitUntil([&] { return !s.Read("stty.txt").empty(); }));
  const std::string modes = s.Read("stty.txt");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_EQ(s.Screen().find("Editing"), std::string::npos) << s.Screen();
}

}  // namespace
}  // namespace qelmo
