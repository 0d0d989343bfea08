/*
 * Forks and executes clamd under a configuration written on the spot, and settles whether it is up
 * by talking to its socket. Start drives StartOnce, which kills any earlier child, writes the
 * configuration, forks, then alternates a non-blocking waitpid with ClamdAnswersPing until one of
 * them gives a verdict or time runs out. pid_ ties the steps together: it is positive while a
 * child is still to be reaped, which lets Kill run at any point and more than once.
 */
#include "tests/support/clamd_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qelmo {
namespace {

using Clock = std::chrono::steady_clock;

// A loopback port nobody listens on now; clamd binds it a moment later
// (and Start tries again with another should someone take it first).
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  // The port in addr is still 0, so bind lets the kernel pick a free one, and getsockname reads
  // the choice back into the same struct.
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

bool ClamdAnswersPing(const std::string& path, int timeout_ms) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool answered = false;
  // The 6 bytes are the five characters and the literal's own NUL, which ends a z-style command.
  // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE that would end
  // the test.
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, "zPING", 6, MSG_NOSIGNAL) == 6) {
    std::string reply;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (reply.find('\0') == std::string::npos && Clock::now() < deadline) {
      struct pollfd p = {fd, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // left is cut to whole milliseconds, so the extra 1 keeps the last fraction from spinning on
      // zero timeouts: 0.4 ms left becomes a wait of 1 ms. A timeout or an interruption goes back
      // to the loop condition, which decides.
      if (poll(&p, 1, static_cast<int>(left < 0 ? 0 : left) + 1) <= 0) continue;
      char buffer[64];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
    // The length of 5 takes in the NUL, so a reply cut short or followed by more bytes does not
    // count.
    answered = reply == std::string("PONG", 5);
  }
  close(fd);
  return answered;
}

ClamdServer::~ClamdServer() { Kill(); }

bool ClamdServer::Installed() { return access(kClamdProgram, X_OK) == 0; }

bool ClamdServer::Start(const std::string& database, const std::string& extra, bool tcp) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = tcp ? FreeLoopbackPort() : 0;
    if (tcp && port == 0) {
      why_ = "no free loopback port";
      return false;
    }
    if (StartOnce(database, extra, port)) return true;
    // Only a lost race for the port is worth another attempt; without TCP the same start would be
    // repeated.
    if (!tcp) return false;
  }
  return false;
}

bool ClamdServer::StartOnce(const std::string& database, const std::string& extra, int port) {
  Kill();
  socket_ = dir_.Path("clamd.sock");
  port_ = port;
  // Kill leaves the socket file behind, and a restart uses the same path.
  unlink(socket_.c_str());
  std::string conf = "LocalSocket " + socket_ + "\n" + "FixStaleSocket yes\n" + "DatabaseDirectory " + database +
                     "\n" + "TemporaryDirectory " + dir_.path() + "\n" + "PidFile " + dir_.Path("clamd.pid") + "\n" +
                     "LogFile " + dir_.Path("clamd.log") + "\n" + "Foreground yes\n" + "LogSyslog no\n";
  if (port > 0) conf += "TCPSocket " + std::to_string(port) + "\nTCPAddr 127.0.0.1\n";
  conf += extra;
  const std::string conf_path = dir_.Write("clamd.conf", conf);
  const pid_t parent = getpid();
  // The death signal set in the child is tied to the thread that forks here, so that thread has to
  // live as long as clamd is needed.
  const pid_t pid = fork();
  if (pid == 0) {
    // Gone with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent died before prctl took effect, no signal would ever come; a changed parent
    // pid shows that case.
    if (getppid() != parent) _exit(120);
    const int null_fd = open("/dev/null", O_RDWR);
    const int out = open(dir_.Path("clamd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(out >= 0 ? out : null_fd, 1);
    dup2(out >= 0 ? out : null_fd, 2);
    execl(kClamdProgram, "clamd", "-c", conf_path.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(121);
  }
  if (pid < 0) {
    why_ = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  pid_ = pid;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    int status = 0;
    // Looked at before each PING, so a clamd that rejects its configuration is reported at once
    // and not after 60 s. The child is reaped here, so pid_ is cleared to keep Kill off a pid that
    // may be reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why_ = "clamd ended before answering: " + dir_.Read("clamd.out") + log();
      return false;
    }
    if (ClamdAnswersPing(socket_, 1000)) return true;
    usleep(10000);
  }
  why_ = "clamd did not answer PING within 60 s: " + log();
  Kill();
  return false;
}

void ClamdServer::Kill() {
  // Also keeps -1 away from kill, which would take it as every process we may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string ClamdServer::log() const { return dir_.Read("clamd.log"); }

}  // namespace qelmo
