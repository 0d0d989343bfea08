/*
 * Runs a real door program on a temporary BBS and plays its caller. The fixture is written to disk
 * first; the door is then forked with a filtered environment and one end of a socketpair, TCP
 * connection or pseudo-terminal. Output enters through Pump, which decodes telnet where it is in
 * use and feeds the raw log and the screen model, and the waiting methods loop over it against a
 * deadline. RunOnCallerLine lends the same line to another program for a while. A negative status_
 * means the door has not been reaped, and it is signalled only in that state.
 */
#include "tests/support/door/door_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/link/link_io.h"

extern char** environ;

namespace qelmo {
namespace {

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Uses the steady clock, so a change of the system time cannot stretch or cut short a deadline.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One look at a program run on the caller's line: its exit code (or
// 128+signal) once it has ended, -1 once it has run past `deadline` (its
// process group is then killed), nullopt while it runs, with `left` the
// milliseconds it still has.
std::optional<int> ChildOutcome(pid_t child, int64_t deadline, int64_t* left) {
  int status = 0;
  // The exit is checked before the deadline, so a program that ended just in time still reports
  // its own code. Death by signal 9 gives 128 + 9 = 137.
  if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  *left = deadline - NowMs();
  if (*left > 0) return std::nullopt;
  // The negative pid addresses the whole process group, which works because RunOnCallerLine makes
  // the child the leader of its own group. The waitpid that follows reaps it, leaving no zombie.
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// The test programs are built into the same directory as the door.
std::string OwnDirectory() {
  char buffer[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

ExitInfoRecord DefaultRecord(int record_length) {
  ExitInfoRecord r;
  r.bytes.resize(static_cast<size_t>(record_length));
  // The filler goes in first and the known fields overwrite it. Byte 0 becomes 3, byte 1 becomes
  // 10, byte 36 becomes 255 and byte 37 wraps to 6, so neighbouring bytes differ and a stray write
  // is easy to spot.
  for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  SetExitField(r, ExitField16::kBaud, 0);
  SetExitField(r, ExitField16::kUploads, 3);
  SetExitField(r, ExitField16::kDownloads, 5);
  SetExitField(r, ExitField16::kUploadK, 120);
  SetExitField(r, ExitField16::kDownloadK, 480);
  SetExitField(r, ExitField16::kKToday, 300);
  SetExitField(r, ExitField16::kTimeLimit, 60);
  SetExitField(r, ExitField16::kDailyDownloadLimit, 1000);
  SetLastCallDate(r, "05-31-24");
  SetAttribute(r, 0);
  SetFlagByte(r, 0, 0x01);
  // The remaining flag bytes must be cleared explicitly, or the filler's bits would count as flags
  // the caller holds.
  SetFlagByte(r, 1, 0);
  SetFlagByte(r, 2, 0);
  SetFlagByte(r, 3, 0);
  return r;
}

FixtureBbs::FixtureBbs(int record_length) {
  // Entry i is line i + 1 of the file. Write reads entry 23, here "1", as the node number that
  // names the drop file.
  config = {"C:\\BBS",  "Qelmo Test BBS", "C:\\UPLOADS", "C:\\BBS\\SYSTEM.LOG", "",  "D2", "10", "3", "A1",
            "D",        "ZIP",            "D",           "1",                   "2400", "00:01", "23:59", "E",
            "TAPE F$",  "D",              "C:\\TAPE",    "3",                   "XX",  "E",  "1", "C:\\UPLOADS\\PRIVATE"};
  protocols =
      "\"D\",\"Z\",\"Zmodem\",30,\"sz -b\",\"E\",95\r\n"
      "\"U\",\"Z\",\"Zmodem\",30,\"rz -b\",\"E\",95\r\n";
  areas =
      "\"C:\\FILES\\UTILS\",\"Utilities\",10,\"XX\",\"N\"\r\n"
      "\"C:\\FILES\\FREE\",\"Free Files\",10,\"XX\",\"Y\"\r\n";
  help = "QELMO HELP TEXT\r\nPress a menu key after reading.\r\n";
  drop_lines = {"QELMO TEST BBS", "SYSOP", "TESTER", "COM1", "9600 BAUD,N,8,1", " 0",
                "JANE", "CALLER", "Springfield", "1", "50", "60"};
  record = DefaultRecord(record_length);
}

// A write_ switch set to false only skips its file; a copy left by an earlier call stays on disk.
void FixtureBbs::Write() {
  std::string cnf;
  for (const std::string& line : config) cnf += line + "\r\n";
  if (write_config) dir_.Write("BBS/Qelmo.cnf", cnf);
  if (write_protocols) dir_.Write("BBS/protocol.qx", protocols);
  if (write_areas) dir_.Write("BBS/flsearch.qx", areas);
  dir_.Write("BBS/help.qx", help);
  // The drop file of the configured node (0 counts as 1).
  const std::string node = config[23].empty() || config[23] == "0" ? std::string("1") : config[23];
  // With config[23] set to "3" the drop file is DORINFO3.DEF; empty and "0" both give
  // DORINFO1.DEF.
  if (write_drop) dir_.Write("BBS/DORINFO" + node + ".DEF", CrLfLines(drop_lines));
  if (write_record) dir_.Write("BBS/EXITINFO.BBS", record.bytes);
  dir_.Write("FILES/UTILS/FILES.BBS", "UTIL.ZIP     [1] A utility\r\n");
  dir_.Write("FILES/FREE/FILES.BBS", "FREE.TXT     [0] A free file\r\n");
  dir_.MakeDir("UPLOADS/PRIVATE");
  dir_.MakeDir("TAPE");
}

int16_t FixtureBbs::RecordField(ExitField16 field) const {
  return GetExitField(ExitInfoRecord{ReadBbsFile("EXITINFO.BBS")}, field);
}

DoorProcess::DoorProcess(const FixtureBbs& bbs, const DoorOptions& options) {
  Start(bbs.Root(), bbs.BbsDir(), options);
}

DoorProcess::DoorProcess(const std::string& drive_c, const std::string& working_dir, const DoorOptions& options) {
  Start(drive_c, working_dir, options);
}

// Prepares environment and arguments, opens the line, forks, and lets the child arrange its
// descriptors before exec. The parent keeps its end in fd_, a pidfd in pidfd_ and the pid in pid_,
// which the other methods rely on.
void DoorProcess::Start(const std::string& drive_c, const std::string& working_dir, const DoorOptions& options) {
  const std::string program = (options.bin_dir.empty() ? OwnDirectory() : options.bin_dir) + "/" + options.program;
  const std::string stderr_path = scratch_.Path("stderr.txt");

  // The child's environment: ours without any door setting, plus the run's.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // rfind with position 0 is a starts-with test. Dropping these entries keeps the settings of
    // whoever runs the tests from reaching the door.
    if (entry.rfind("QELMO_", 0) == 0 || entry.rfind("DSZLOG=", 0) == 0 || entry.rfind("TERM=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("QELMO_DRIVE_C=" + drive_c);
  env.push_back("QELMO_TEST_CLOCK=" + options.test_clock);
  env.push_back("TERM=xterm");
  if (options.dszlog) {
    // The word "default" stands for DSZLOG.TXT in the working directory; other values pass through
    // unchanged.
    env.push_back("DSZLOG=" + (*options.dszlog == "default" ? working_dir + "/DSZLOG.TXT" : *options.dszlog));
  }
  for (const auto& [name, value] : options.environment) {
    // An extra setting replaces an inherited one (PATH, say).
    const std::string prefix = name + "=";
    // The old entry is removed rather than left beside the new one, because a lookup in an
    // environment with duplicates usually finds the first. This also lets a test override the
    // drive and clock settings added above.
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
              env.end());
    env.push_back(prefix + value);
  }

  std::vector<std::string> args = {program};
  for (const std::string& a : options.arguments) args.push_back(a);

  int child_fd = -1;
  int listen_fd = -1;
  using CallerLink = DoorOptions::CallerLink;
  const bool on_pty = options.local_pty || options.caller_link == CallerLink::kStdioPty;
  on_pty_ = on_pty;
  // On a pty the telnet option has no effect, so a null telnet_ means plain bytes everywhere else.
  if (options.telnet && !on_pty) telnet_ = std::make_unique<TelnetClient>();
  if (on_pty) {
    if (!options.local_pty && !options.line_from_drop_file) env.push_back("QELMO_COM1=stdio");
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    // This call forks as well: the child continues below with the terminal as its stdin, stdout
    // and stderr, while the parent gets the master side in fd_.
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
  } else if (options.caller_link == CallerLink::kTcp) {
    // The listener exists before the fork, so a door that connects at once waits in the backlog
    // until the parent accepts. The port stays zero for bind, which makes the kernel choose a free
    // one, and getsockname then reports it for the setting.
    listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd, 1) != 0 || getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("loopback listener failed");
    }
    env.push_back(std::string("QELMO_COM1=") + (options.telnet ? "telnet:" : "") + "tcp:127.0.0.1:" +
                  std::to_string(ntohs(address.sin_port)));
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
  } else {
    int sv[2];
    // Both ends are close-on-exec, so the door inherits the line only through the descriptor the
    // child prepares for it below.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair failed");
    fd_ = sv[0];
    child_fd = sv[1];
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
  }

  if (pid_ == 0) {
    if (!on_pty) setpgid(0, 0);  // forkpty made a session already
    // Ignored signals and the signal mask both survive exec, so the door starts with them in
    // place.
    if (options.ignore_child_signal) signal(SIGCHLD, SIG_IGN);
    if (options.block_signals) {
      sigset_t all;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, nullptr);
    }
    if (!on_pty) {
      if (child_fd >= 0 && !options.line_from_drop_file) {
        const int keep = dup(child_fd);  // without close-on-exec
        env.push_back(std::string("QELMO_COM1=") + (options.telnet ? "telnet:" : "") + "fd:" + std::to_string(keep));
      }
      // Away from a pty, stdin and stdout lead nowhere, so the door can reach its caller only
      // through the line it was given.
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
    }
    if (on_pty && options.stderr_on_line) {
      dup2(1, 2);
    } else {
      const int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err_fd >= 0) dup2(err_fd, 2);
    }
    if (child_fd >= 0 && options.line_from_drop_file) {
      // Last, so no descriptor opened above lands on it; inherited across exec.
      if (child_fd == options.handed_fd) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so here the
        // flag is cleared by hand.
        fcntl(child_fd, F_SETFD, 0);
      } else if (dup2(child_fd, options.handed_fd) < 0) {
        _exit(125);
      }
    }
    // The codes tell set-up failures apart: 125 for the handed descriptor, 126 for the directory,
    // 127 for exec. _exit skips the exit handlers and buffered output copied from the test
    // program.
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    // The pointers refer into args and env, so neither may change between here and execve. Both
    // arrays need a closing null.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (!on_pty) setpgid(pid_, pid_);  // also here: the group exists before any kill
  // If the parent kept the child's end open, it would never see end of file after the door has
  // gone.
  if (child_fd >= 0) close(child_fd);
  // Where the kernel offers no pidfd this is -1, and the waits fall back to short polls of 20 ms.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (listen_fd >= 0) {
    // The door connects during start-up; give up if it ends first.
    struct pollfd p[2] = {{listen_fd, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    if (poll(p, pidfd_ >= 0 ? 2 : 1, 15000) > 0 && (p[0].revents & POLLIN) != 0) {
      fd_ = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(listen_fd);
    // No connection came. Marking the output as ended makes Pump return false at once, while
    // WaitForExit can still collect the exit code.
    if (fd_ < 0) {
      eof_ = true;
      return;
    }
  }
  // Pump and SendRaw depend on a non-blocking line: they treat EAGAIN as "nothing now" and wait in
  // poll instead.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

DoorProcess::~DoorProcess() {
  // After reaping, the pid may belong to another process, so the signals are sent only while
  // status_ is unset.
  if (pid_ > 0 && status_ < 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
  if (pidfd_ >= 0) close(pidfd_);
}

// True means the line is still usable, even if nothing arrived; false means it has ended or was
// hung up. A negative timeout becomes 0, since poll would take it as waiting forever.
bool DoorProcess::Pump(int timeout_ms) {
  if (eof_ || fd_ < 0) return false;
  struct pollfd p {fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return true;
  char buffer[8192];
  ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got > 0) {
    std::string_view bytes(buffer, static_cast<size_t>(got));
    std::string decoded;
    if (telnet_) {
      // The log of the line keeps the undecoded bytes. Replies the client owes go straight back,
      // and `bytes` is then pointed at `decoded`, which is declared outside this block so that the
      // view stays valid for the log and the screen.
      wire_.append(bytes);
      std::string replies;
      decoded = telnet_->FromDoor(bytes, replies);
      SendRaw(replies);
      bytes = decoded;
    }
    raw_.append(bytes);
    screen_.Feed(bytes);
    return true;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  eof_ = true;  // EOF, or EIO on a pty whose child has gone
  return false;
}

void DoorProcess::Send(std::string_view bytes) {
  if (telnet_) {
    SendRaw(telnet_->Keys(bytes));
  } else {
    SendRaw(bytes);
  }
}

// Repeats until the bytes are out, waiting up to 100 ms at a time when the line is full. On
// another error, such as a closed peer, the rest is dropped silently.
void DoorProcess::SendRaw(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size() && fd_ >= 0) {
    // A door that has gone makes this an error, not a SIGPIPE that would
    // end the whole test program (a pty is not a socket: plain write).
    ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p {fd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// Searches the accumulated log, not the latest read, so text split over two reads is found, as is
// text that arrived before the call. A match of 4 bytes at offset 10 moves search_from_ to 14.
bool DoorProcess::WaitForText(std::string_view text, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    const size_t at = raw_.find(text, search_from_);
    if (at != std::string::npos) {
      search_from_ = at + text.size();
      return true;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (!Pump(static_cast<int>(left))) return raw_.find(text, search_from_) != std::string::npos;
  }
}

// What it returns also stays in the log, so a later WaitForText can still match it. End of output
// cuts the wait short.
std::string DoorProcess::ReadFor(int ms) {
  const size_t start = raw_.size();
  const int64_t deadline = NowMs() + ms;
  for (int64_t left = ms; left > 0; left = deadline - NowMs()) {
    if (!Pump(static_cast<int>(left))) break;
  }
  return raw_.substr(start);
}

void DoorProcess::HangUp() {
  if (fd_ >= 0) {
    close(fd_);
    // The value -1 is what Pump, SendRaw and RunOnCallerLine test to see that the line is gone.
    fd_ = -1;
  }
}

bool DoorProcess::EndsWithoutReading(int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    if (status_ >= 0) return true;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd p {pidfd_, POLLIN, 0};
    // With no pidfd, poll skips the negative entry and merely sleeps, so the exit is checked at
    // least every 20 ms.
    poll(&p, 1, pidfd_ >= 0 ? static_cast<int>(left) : static_cast<int>(std::min<int64_t>(left, 20)));
  }
}

// Keeps reading while it waits, because a door blocked on a full line could not finish. A status
// already collected is returned without waiting.
int DoorProcess::WaitForExit(int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  while (status_ < 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      kill(-pid_, SIGKILL);  // the door and anything left in its group
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      // This call returns -1, but the stored 137 (128 + SIGKILL) marks the door as reaped, so a
      // later call returns 137 and nothing is killed twice.
      status_ = 137;
      return -1;
    }
    // Block until the door writes more or ends: its output on the line,
    // and its pidfd, which becomes readable when it exits.
    struct pollfd p[2] = {{eof_ ? -1 : fd_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    const int wait_ms = pidfd_ >= 0 ? static_cast<int>(left) : static_cast<int>(std::min<int64_t>(left, 20));
    if (poll(p, 2, wait_ms) > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) Pump(0);
  }
  // Collects what was still buffered when the door ended. It stops at the first empty poll instead
  // of waiting for end of file, which another process holding the line could delay.
  while (!eof_ && fd_ >= 0) {
    struct pollfd p {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !Pump(0)) break;
  }
  return status_;
}

std::string DoorProcess::StderrText() const { return scratch_.Read("stderr.txt"); }

void DoorProcess::Signal(int signal) {
  if (pid_ > 0 && status_ < 0) kill(pid_, signal);
}

// Forks the program onto the line, either directly or through a relay, and restores the line's
// flags afterwards. If the fork fails, the result stays -1 and the clean-up still runs.
int DoorProcess::RunOnCallerLine(const std::vector<std::string>& argv, const std::string& working_dir,
                                 int timeout_ms) {
  if (fd_ < 0 || argv.empty()) return -1;
  const std::string err_path = scratch_.Path("caller_stderr.txt");
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  // The line's open file is shared with the child: blocking while it runs.
  // On a telnet line the child gets a socket pair of its own instead, and
  // the harness relays through its telnet client; on a pty too, as a BBS's
  // pty pump relays (a program on the pty's master would set the door's
  // terminal modes with its own).
  const bool relay = telnet_ != nullptr || on_pty_;
  int pair[2] = {-1, -1};
  if (relay && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const int child_line = relay ? pair[1] : fd_;
  const int flags = fcntl(fd_, F_GETFL);
  if (!relay) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    // The copies made by dup2 are not close-on-exec, so they survive exec while the originals
    // close.
    dup2(child_line, 0);
    dup2(child_line, 1);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err_fd >= 0) dup2(err_fd, 2);
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    execvp(argp[0], argp.data());
    _exit(127);
  }
  int result = -1;
  if (child > 0) {
    // Set on both sides of the fork, so the group exists before a timeout can kill it, whichever
    // process runs first.
    setpgid(child, child);
    const int child_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    const int64_t deadline = NowMs() + timeout_ms;
    if (relay) {
      // pair[1] stays open here: what the program left unread of the
      // line's bytes is read back from it afterwards.
      result = RelayForChild(child, child_fd, pair[0], pair[1], deadline);
    }
    for (; !relay;) {
      int64_t left = 0;
      if (const std::optional<int> ended = ChildOutcome(child, deadline, &left)) {
        result = *ended;
        break;
      }
      struct pollfd p {child_fd, POLLIN, 0};
      poll(&p, child_fd >= 0 ? 1 : 0, child_fd >= 0 ? static_cast<int>(left) : 20);
    }
    if (child_fd >= 0) close(child_fd);
  }
  for (int fd : pair) {
    if (fd >= 0) close(fd);
  }
  // Brings back non-blocking mode, without which the next Pump or SendRaw could hang.
  fcntl(fd_, F_SETFL, flags);
  return result;
}

// Moves bytes both ways through two queues: line to to_program, program to to_line, with telnet
// decoded and encoded on the way. Each round checks the child, finds which sides are ready, reads
// each at most once and then writes from the queues. The harness holds program_end open, so the
// program's exit does not show as end of file on program_fd; it is learned from the pidfd or
// waitpid. Afterwards both leftovers are drained.
int DoorProcess::RelayForChild(pid_t child, int child_fd, int program_fd, int program_end, int64_t deadline) {
  // As a terminal program passes a transfer on: large reads of whatever is
  // there, and while a side streams, a short pause to let it gather before
  // the next round (the door's relay does the same) instead of a wake-up
  // per block the driver writes.
  fcntl(program_fd, F_SETFL, fcntl(program_fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);  // RunOnCallerLine restores the flags
  constexpr int kBuffer = 1 << 20;
  for (int option : {SO_SNDBUF, SO_RCVBUF}) setsockopt(program_fd, SOL_SOCKET, option, &kBuffer, sizeof kBuffer);
  // A side is no longer read once its queue reaches this size, so a slow receiver holds back the
  // sender. A queue of 262143 bytes still admits one read of up to 131072, so plain data can peak
  // at 393215.
  constexpr size_t kHold = 262144;
  ByteQueue to_program, to_line;
  bool program_open = true;
  std::vector<char> buffer(131072);
  int line_streak = 0, program_streak = 0;
  bool child_may_have_ended = true;
  int result = -1;
  for (;;) {
    // Skips a waitpid per round while data flows; without a pidfd the check has to run every time.
    if (child_may_have_ended || child_fd < 0) {
      int64_t left = 0;
      if (const std::optional<int> ended = ChildOutcome(child, deadline, &left)) {
        if (*ended < 0) return -1;  // killed: nothing more goes out
        result = *ended;
        break;
      }
    }
    const bool want_line = !eof_ && to_program.size() < kHold;
    const bool want_program = program_open && to_line.size() < kHold;
    bool line_ready = false, program_ready = false;
    // After two rounds in a row with data, poll is replaced by a pause of 300000 ns (0.3 ms) and
    // both wanted sides are simply tried. A read that finds nothing returns EAGAIN, which resets
    // that streak, and polling resumes once both are below 2.
    if (line_streak >= 2 || program_streak >= 2) {
      struct timespec gather = {0, 300000};
      nanosleep(&gather, nullptr);
      line_ready = want_line;
      program_ready = want_program;
      child_may_have_ended = true;
    } else {
      // POLLOUT is requested only while a queue holds something, because an idle line is nearly
      // always writable and poll would return at once.
      struct pollfd p[3] = {
          {want_line || !to_line.empty() ? fd_ : -1,
           static_cast<short>((want_line ? POLLIN : 0) | (to_line.empty() ? 0 : POLLOUT)), 0},
          {program_open ? program_fd : -1,
           static_cast<short>((want_program ? POLLIN : 0) | (to_program.empty() ? 0 : POLLOUT)), 0},
          {child_fd, POLLIN, 0}};
      const int64_t left = std::max<int64_t>(0, deadline - NowMs());
      poll(p, child_fd >= 0 ? 3 : 2, child_fd >= 0 ? static_cast<int>(left) : 20);
      // Hang-up and error count as ready, so that the read below runs and discovers the end.
      line_ready = (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      program_ready = (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      child_may_have_ended = child_fd < 0 || p[2].revents != 0 || NowMs() >= deadline;
    }
    bool line_data = false, program_data = false;
    if (line_ready && !eof_) {
      const ssize_t got = read(fd_, buffer.data(), buffer.size());
      if (got > 0) {
        line_data = true;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
        if (telnet_) {
          std::string replies;
          to_program.Append(telnet_->FromDoor(bytes, replies));
          // Telnet replies join the same queue as the program's data, so they cannot land in the
          // middle of a block only partly written.
          to_line.Append(replies);
        } else {
          to_program.Append(bytes);
        }
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        eof_ = true;
      }
    }
    if (program_ready && program_open) {
      const ssize_t got = read(program_fd, buffer.data(), buffer.size());
      if (got > 0) {
        program_data = true;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
        to_line.Append(telnet_ ? telnet_->Data(bytes) : std::string(bytes));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        program_open = false;
      }
    }
    line_streak = line_data ? line_streak + 1 : 0;
    program_streak = program_data ? program_streak + 1 : 0;
    if (!to_program.empty() && program_open) WriteOnce(program_fd, to_program, WriteKind::kSocket);
    // The write kind follows the descriptor: a pty master is not a socket and needs a plain write.
    if (!to_line.empty() && !eof_) WriteOnce(fd_, to_line, on_pty_ ? WriteKind::kPlain : WriteKind::kSocket);
  }
  // What the line sent that the program did not read (the door's next
  // screen, once its driver had ended) is the harness's again.
  fcntl(program_end, F_SETFL, fcntl(program_end, F_GETFL) | O_NONBLOCK);
  std::string unread;  // written to the program first, then what is still queued
  for (;;) {
    const ssize_t got = read(program_end, buffer.data(), buffer.size());
    if (got <= 0) break;
    unread.append(buffer.data(), static_cast<size_t>(got));
  }
  unread.append(to_program.front(), to_program.size());
  // These bytes were decoded before they were queued, so they go into the log directly and the
  // next WaitForText can find them.
  raw_.append(unread);
  screen_.Feed(unread);
  // What the program wrote last goes out too.
  for (;;) {
    // program_fd is non-blocking, so this ends when the buffer is empty even though the other end
    // is still open.
    const ssize_t got = read(program_fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
    to_line.Append(telnet_ ? telnet_->Data(bytes) : std::string(bytes));
  }
  // SendRaw and not Send: the queue is already telnet-encoded, and Send would encode it a second
  // time as keys.
  SendRaw(std::string_view(to_line.front(), to_line.size()));
  return result;
}

std::string DoorProcess::CallerStderr() const { return scratch_.Read("caller_stderr.txt"); }

// Finds the slave side by name from the master and opens it briefly to read its modes. O_NOCTTY
// keeps the terminal from becoming the test program's controlling terminal.
bool DoorProcess::TerminalModes(termios* modes) const {
  if (!on_pty_ || fd_ < 0) return false;
  const char* name = ptsname(fd_);
  if (name == nullptr) return false;
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  const bool ok = tcgetattr(slave, modes) == 0;
  close(slave);
  return ok;
}

}  // namespace qelmo
