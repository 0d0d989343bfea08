// run-demo.sh end to end, in tmux (the sysop's terminal) with the built
// programs (QELMO_DEMO_BIN, so nothing is built): with --listen the sysop's
// screen shows the menus and the status line as in local mode, a download
// through the door's dl.bat ("Echo OFF") leaves no interpreter line on it,
// and the demo copy is named at the start and removed at the end; --keep
// keeps it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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

  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "demo"}); }
  bool WaitForScreen(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
  }
  std::string Log() const { return dir_.Read("terminal.log"); }
  void Keys(const std::string& keys) { Tmux({"send-keys", "-t", "demo", "-l", keys}); }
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
    args.insert(args.begin(), {"tmux", "-L", socket_});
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
