// run-demo.sh end to end, in tmux (the sysop's terminal) with the built
// programs (QELMO_DEMO_BIN, so nothing is built): with --listen the sysop's
// screen shows the menus and the status line as in local mode, a download
// through the door's dl.bat ("Echo OFF") leaves no interpreter line on it,
// and the demo copy is named at the start and removed at the end; --keep
// keeps it. With --listen-telnet --utf8 the caller is the real telnet client
// in a second tmux terminal: its screens start at the top, it shows the
// page the browser works on, and the row it shows tagged is the row tagged.
// The sysop's UTF-8 keys reach both screens as the characters typed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace qelmo {
namespace {

namespace fs = std::filesystem;

bool WaitUntil(const std::function<bool()>& done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Runs argv with stdin/stderr on /dev/null and stdout into a file (a tmux
// server keeps a pipe open for as long as it runs); its output.
std::string RunCapture(const TempDir& dir, std::vector<std::string> args, int in_fd = -1, int out_fd = -1,
                       const std::string& cwd = "") {
  const std::string out = dir.Path(".capture");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  if (out_fd >= 0) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "failed";
  return dir.Read(".capture");
}

class DemoInTmux {
 public:
  explicit DemoInTmux(const std::string& arguments) {
    static std::atomic<int> counter{0};
    socket_ = "qelmo-demo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    dir_.Write(".tmux.conf", "set -g status off\nset -g remain-on-exit on\n");
    // The demo copy goes into this test's scratch directory.
    const std::string command = "env TMPDIR=" + dir_.path() + " QELMO_DEMO_BIN=" + QELMO_BIN_DIR +
                                " LANG=C.UTF-8 " + QELMO_SOURCE_DIR + "/run-demo.sh " + arguments +
                                "; echo \"demo exit $?\"";
    Tmux({"-f", dir_.Path(".tmux.conf"), "new-session", "-d", "-s", "demo", "-x", "80", "-y", "25",
          "-c", dir_.path(), command});
    // Everything the terminal is sent, as it is sent (no wraps, nothing
    // redrawn away).
    Tmux({"pipe-pane", "-t", "demo", "-o", "cat >> " + dir_.Path("terminal.log")});
  }
  ~DemoInTmux() { Tmux({"kill-server"}); }

  std::string Screen(const std::string& session = "demo") { return Tmux({"capture-pane", "-p", "-t", session}); }
  // The screen with its colours as SGR sequences.
  std::string ColouredScreen(const std::string& session) {
    return Tmux({"capture-pane", "-p", "-e", "-t", session});
  }
  bool WaitForScreen(const std::string& text, const std::string& session = "demo") {
    return WaitUntil([&] { return Screen(session).find(text) != std::string::npos; });
  }
  std::string Log() const { return dir_.Read("terminal.log"); }
  void Keys(const std::string& keys, const std::string& session = "demo") {
    Tmux({"send-keys", "-t", session, "-l", keys});
  }
  // A key by its tmux name ("Down", "F10", "Escape").
  void Key(const std::string& name, const std::string& session = "demo") { Tmux({"send-keys", "-t", session, name}); }
  // A second terminal running `command`, as a caller's.
  void OpenTerminal(const std::string& session, const std::string& command) {
    Tmux({"new-session", "-d", "-s", session, "-x", "80", "-y", "25", "-c", dir_.path(), command});
  }
  const TempDir& dir() const { return dir_; }

  // The copy the start message names ("" when none).
  std::string Copy() const {
    const std::string log = Log();
    const std::string lead = "copy of the demo BBS is ";
    const size_t at = log.find(lead);
    if (at == std::string::npos) return "";
    const size_t end = log.find(';', at);
    return log.substr(at + lead.size(), end - at - lead.size());
  }

  std::string Tmux(std::vector<std::string> args) {
    // -u: the screens are UTF-8 whatever this process's locale.
    args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
    return RunCapture(dir_, args);
  }

 private:
  TempDir dir_;
  std::string socket_;
};

// The caller's end of the TCP connection.
class Caller {
 public:
  explicit Caller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  void Send(const std::string& bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Reads until one of `texts` arrives after the previous match; its index, or -1.
  int WaitFor(const std::vector<std::string>& texts, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      for (size_t i = 0; i < texts.size(); ++i) {
        const size_t at = received_.find(texts[i], from_);
        if (at != std::string::npos) {
          from_ = at + texts[i].size();
          return static_cast<int>(i);
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return -1;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return -1;
      received_.append(buffer, static_cast<size_t>(n));
    }
  }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string received_;
  size_t from_ = 0;
};

int PortOf(const std::string& log) {
  const std::string lead = "Waiting for a caller on 127.0.0.1:";
  const size_t at = log.find(lead);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + lead.size());
}

TEST(DemoRunTest, ListenModeShowsTheSysopScreenWithoutInterpreterLines) {
  DemoInTmux demo("--listen 0");
  ASSERT_TRUE(WaitUntil([&] { return PortOf(demo.Log()) > 0; })) << demo.Screen();
  const std::string copy = demo.Copy();
  ASSERT_FALSE(copy.empty()) << demo.Log();
  EXPECT_TRUE(fs::is_directory(copy + "/BBS"));
  Caller caller(PortOf(demo.Log()));
  ASSERT_TRUE(caller.connected());
  ASSERT_EQ(caller.WaitFor({" Choice "}), 0) << caller.received();
  // The sysop sees the menu and the status line with the caller's name.
  ASSERT_TRUE(demo.WaitForScreen("Functions")) << demo.Screen();
  EXPECT_TRUE(demo.WaitForScreen("Demo Caller")) << demo.Screen();
  EXPECT_TRUE(demo.WaitForScreen("Time Left:")) << demo.Screen();

  // A download with the exit-code protocol runs through dl.bat.
  caller.Send("D");
  ASSERT_EQ(caller.WaitFor({"Choose Your Download Protocol"}), 0) << caller.received();
  ASSERT_EQ(caller.WaitFor({" Choice "}), 0) << caller.received();
  caller.Send("S");
  ASSERT_EQ(caller.WaitFor({"Enter Filename #"}), 0) << caller.received();
  caller.Send("LIST90H\r");
  int step = caller.WaitFor({"Enter Filename #", "Logoff after Download?"});
  if (step == 0) {
    caller.Send("\r");
    step = caller.WaitFor({"Logoff after Download?"}) + 1;
  }
  ASSERT_EQ(step, 1) << caller.received();
  caller.Send("N");
  ASSERT_EQ(caller.WaitFor({"Hit enter to start Download"}), 0) << caller.received();
  caller.Send("\r");
  TempDir received;
  EXPECT_EQ(RunCapture(demo.dir(), {"rz", "-b"}, caller.fd(), caller.fd(), received.path()), "ok");
  EXPECT_TRUE(received.Exists("LIST90H.ZIP"));
  ASSERT_EQ(caller.WaitFor({" Choice "}), 0) << caller.received();
  ASSERT_TRUE(demo.WaitForScreen("Functions")) << demo.Screen();
  EXPECT_EQ(demo.Log().find("Echo"), std::string::npos) << demo.Log();
  EXPECT_EQ(demo.Log().find("BBS>"), std::string::npos) << demo.Log();

  caller.Send("G");
  ASSERT_TRUE(demo.WaitForScreen("demo exit 0")) << demo.Screen();
  EXPECT_NE(demo.Log().find("has been removed"), std::string::npos);
  EXPECT_FALSE(fs::exists(copy));
}

// Lines 1-22 of a captured screen (the browser's page), each without
// trailing blanks.
std::vector<std::string> PageLines(const std::string& screen) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < 22 && at <= screen.size()) {
    size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    at = end + 1;
  }
  lines.resize(22);
  return lines;
}

// The first area's directory in the demo copy, and two of its files (names
// in upper case, as a FILES.BBS lists them).
struct DemoArea {
  std::string dir;
  std::vector<std::string> files;
};

DemoArea FirstArea(const std::string& copy) {
  DemoArea area;
  const std::string table = ReadWholeFile(copy + "/BBS/flsearch.qx");
  const size_t open = table.find('"'), close = table.find('"', open + 1);
  std::string path = table.substr(open + 1, close - open - 1);  // "C:\FILES\UTILS"
  path = copy + "/" + path.substr(3);
  std::replace(path.begin(), path.end(), '\\', '/');
  for (const fs::directory_entry& e : fs::directory_iterator(path)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    if (name == "FILES.BBS" || name.size() > 12) continue;
    area.files.push_back(e.path().filename().string());
  }
  std::sort(area.files.begin(), area.files.end());
  area.dir = path;
  return area;
}

// The telnet client in an ordinary 80x25 UTF-8 terminal: every screen the
// door clears starts at the top left, a list with a full 80-column line
// takes the rows the browser reads back (the sysop's screen is the same),
// and Down then T highlights the file that was tagged. The sysop's "é" in
// chat shows as "é" on both screens.
TEST(DemoRunTest, TelnetCallerOnAUtf8TerminalSeesTheRowItTags) {
  DemoInTmux demo("--listen-telnet 0 --utf8");
  ASSERT_TRUE(WaitUntil([&] { return PortOf(demo.Log()) > 0; })) << demo.Screen();
  const std::string copy = demo.Copy();
  ASSERT_FALSE(copy.empty()) << demo.Log();
  const DemoArea area = FirstArea(copy);
  ASSERT_GE(area.files.size(), 2u) << area.dir;
  for (const std::string& name : DirectoryEntries(area.dir)) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (upper == "FILES.BBS") fs::remove(area.dir + "/" + name);
  }
  const std::string first = area.files[0], second = area.files[1];
  const std::string rule = " " + std::string(79, '=');  // a full 80-column line
  std::ofstream(area.dir + "/FILES.BBS", std::ios::binary)
      << rule << "\r\n" << first << " The first file\r\n   a comment under it\r\n" << second << " The second file\r\n";

  demo.OpenTerminal("caller", "telnet 127.0.0.1 " + std::to_string(PortOf(demo.Log())));
  ASSERT_TRUE(demo.WaitForScreen(" Choice ", "caller")) << demo.Screen("caller");
  demo.Keys("L", "caller");
  ASSERT_TRUE(demo.WaitForScreen("File Directories", "caller")) << demo.Screen("caller");
  // The directory starts at the top: its frame is on row 1, column 1.
  EXPECT_EQ(demo.Screen("caller").rfind("\u2554", 0), 0u) << demo.Screen("caller");
  demo.Keys("A", "caller");
  ASSERT_TRUE(demo.WaitForScreen("Tags: 0", "caller")) << demo.Screen("caller");
  ASSERT_TRUE(demo.WaitForScreen("Tags: 0")) << demo.Screen();
  const std::vector<std::string> page = PageLines(demo.Screen("caller"));
  EXPECT_EQ(page[0], rule);
  EXPECT_EQ(page[1].substr(0, first.size()), first);
  EXPECT_EQ(page[3].substr(0, second.size()), second);
  EXPECT_EQ(PageLines(demo.Screen()), page) << "the sysop's screen:\n" << demo.Screen();

  demo.Key("Down", "caller");  // past the comment, onto the second file
  demo.Keys("T", "caller");
  ASSERT_TRUE(demo.WaitForScreen("Tags: 1", "caller")) << demo.Screen("caller");
  // The tagged name is the one highlighted (blue background), on its row.
  const std::string coloured = demo.ColouredScreen("caller");
  std::string padded = second;
  padded.resize(12, ' ');
  const size_t highlight = coloured.find("44m" + padded);
  ASSERT_NE(highlight, std::string::npos) << coloured;
  EXPECT_EQ(std::count(coloured.begin(), coloured.begin() + static_cast<std::ptrdiff_t>(highlight), '\n'), 3)
      << coloured;
  EXPECT_EQ(coloured.find("44m", highlight + 1), std::string::npos) << coloured;
  EXPECT_EQ(PageLines(demo.Screen("caller")), PageLines(demo.Screen()));

  // Back to the menu; the sysop chats and types accents and box lines.
  demo.Keys("Q", "caller");
  ASSERT_TRUE(demo.WaitForScreen("File Directories", "caller")) << demo.Screen("caller");
  demo.Keys("=", "caller");
  ASSERT_TRUE(demo.WaitForScreen(" Choice ", "caller")) << demo.Screen("caller");
  demo.Key("F10");
  ASSERT_TRUE(demo.WaitForScreen("Chat mode Engaged", "caller")) << demo.Screen("caller");
  demo.Keys("\u00e9\u2500\u20acx");
  EXPECT_TRUE(demo.WaitForScreen("\u00e9\u2500x", "caller")) << demo.Screen("caller");
  EXPECT_TRUE(demo.WaitForScreen("\u00e9\u2500x")) << demo.Screen();
  demo.Key("Escape");
  ASSERT_TRUE(demo.WaitForScreen(" Choice ", "caller")) << demo.Screen("caller");
  demo.Keys("G", "caller");
  EXPECT_TRUE(demo.WaitForScreen("demo exit 0")) << demo.Screen();
}

// The sysop's keyboard is a UTF-8 terminal: what is typed in chat reaches a
// CP437 caller as the CP437 codes, one per character; a character without
// one is dropped.
TEST(DemoRunTest, SysopsUtf8KeysReachACp437CallerAsCp437) {
  DemoInTmux demo("--listen 0");
  ASSERT_TRUE(WaitUntil([&] { return PortOf(demo.Log()) > 0; })) << demo.Screen();
  Caller caller(PortOf(demo.Log()));
  ASSERT_TRUE(caller.connected());
  ASSERT_EQ(caller.WaitFor({" Choice "}), 0) << caller.received();
  ASSERT_TRUE(demo.WaitForScreen("Functions")) << demo.Screen();
  demo.Key("F10");
  ASSERT_EQ(caller.WaitFor({"Chat mode Engaged...\r\n\r\n"}), 0) << caller.received();
  struct Case {
    const char* typed;    // on the sysop's terminal
    const char* arrives;  // at the caller, after the chat's colour
    const char* shows;    // on the sysop's screen
  };
  const Case cases[] = {
      {"\u00e9", "\x82", "\u00e9"},  // two bytes
      {"\u2500", "\xc4", "\u2500"},  // three bytes
      {"\u20acz", "z", "z"},         // no CP437 form: dropped, the next key comes
      {"\u00c7", "\x80", "\u00c7"},
  };
  std::string shown;
  for (const Case& c : cases) {
    demo.Keys(c.typed);
    ASSERT_EQ(caller.WaitFor({std::string("\x1b[0;36m") + c.arrives}), 0) << c.typed << "\n" << caller.received();
    shown += c.shows;
    EXPECT_TRUE(demo.WaitForScreen(shown)) << demo.Screen();
  }
  EXPECT_EQ(caller.received().find("\x1b[0;36m\u00e9"), std::string::npos);  // never UTF-8 to this caller
  demo.Key("Escape");
  ASSERT_EQ(caller.WaitFor({" Choice "}), 0) << caller.received();
  caller.Send("G");
  EXPECT_TRUE(demo.WaitForScreen("demo exit 0")) << demo.Screen();
}

TEST(DemoRunTest, KeepKeepsTheCopy) {
  DemoInTmux demo("--editor --keep");
  ASSERT_TRUE(demo.WaitForScreen("Qelmo Configuration Program")) << demo.Screen();
  const std::string copy = demo.Copy();
  ASSERT_FALSE(copy.empty()) << demo.Log();
  demo.Keys("\r");  // Quit is highlighted
  ASSERT_TRUE(demo.WaitForScreen("demo exit 0")) << demo.Screen();
  EXPECT_NE(demo.Log().find("kept in " + copy), std::string::npos) << demo.Log();
  EXPECT_TRUE(fs::exists(copy + "/BBS/Qelmo.cnf"));
}

}  // namespace
}  // namespace qelmo
