// The real door on a socketpair, with the bench as a lean caller: it reads
// what arrives in large reads, keeps only a short tail to find texts in
// (no screen emulation, no copy of a long output), answers prompts the
// moment they arrive, and times each arrival. The door is started as the
// end-to-end harness starts it (QELMO_COM1=fd:N, drive C: mapped, its own
// process group), and waited for with wait4, so its peak memory is known.
#ifndef QELMO_BENCH_DOOR_LINE_H_
#define QELMO_BENCH_DOOR_LINE_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/paired.h"

extern char** environ;

namespace qelmo::bench {

// The directory of this program, where the door and its helpers are built.
inline std::string ProgramDirectory() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Peak resident memory (KB) of a running process, from /proc.
inline long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct DoorLineOptions {
  std::string program = "qelmo-ra";
  std::vector<std::string> arguments;  // after the program's name
  std::string drive_c;      // QELMO_DRIVE_C
  std::string working_dir;  // the BBS directory
  // QELMO_TEST_CLOCK; empty runs on the real clock.
  std::string test_clock;
  std::vector<std::pair<std::string, std::string>> environment;
};

class DoorLine {
 public:
  DoorLine() = default;
  DoorLine(const DoorLine&) = delete;
  DoorLine& operator=(const DoorLine&) = delete;
  ~DoorLine() {
    if (pid_ > 0 && !ended_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  // Starts the door; `started` is taken just before the spawn.
  bool Start(const DoorLineOptions& o) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (entry.rfind("QELMO_", 0) == 0 || entry.rfind("DSZLOG=", 0) == 0 || entry.rfind("TERM=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("QELMO_DRIVE_C=" + o.drive_c);
    if (!o.test_clock.empty()) env.push_back("QELMO_TEST_CLOCK=" + o.test_clock);
    env.push_back("TERM=xterm");
    env.push_back("DSZLOG=" + o.working_dir + "/DSZLOG.TXT");
    for (const auto& [name, value] : o.environment) env.push_back(name + "=" + value);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    const std::string program = ProgramDirectory() + "/" + o.program;
    // The line is descriptor kLineFd in the door, without close-on-exec.
    constexpr int kLineFd = 10;
    env.push_back("QELMO_COM1=fd:" + std::to_string(kLineFd));
    // QELMO_BENCH_WRAP="strace -f -tt -o FILE" (say) runs the door under
    // that command, for a look at where its time goes.
    std::vector<std::string> words;
    if (const char* wrap = std::getenv("QELMO_BENCH_WRAP"); wrap != nullptr && o.program.rfind("bench_", 0) != 0) {
      std::string word;
      for (const char* p = wrap;; ++p) {
        if (*p == ' ' || *p == '\0') {
          if (!word.empty()) words.push_back(word);
          word.clear();
          if (*p == '\0') break;
        } else {
          word += *p;
        }
      }
    }
    words.push_back(program);
    words.insert(words.end(), o.arguments.begin(), o.arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn (a vfork), in a process group of its own: the start-up
    // figures do not pay for copying the bench's memory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], kLineFd);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addchdir_np(&actions, o.working_dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    started = Steady::now();
    const int error = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      pid_ = -1;
      close(sv[0]);
      close(sv[1]);
      return false;
    }
    close(sv[1]);
    fd_ = sv[0];
    return true;
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // The moment the first byte arrives (nothing is read: a program started
  // on the line afterwards gets every byte). False on timeout or hang-up.
  bool WaitReadable(int timeout_ms = 30000) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return false;
    arrived = Steady::now();
    return true;
  }

  // Reads until `end` has arrived, answering each of `answers` (a text and
  // the keys to send) as soon as the text is in; `arrived` is when the
  // read that completed `end` returned, `prompt_times` when each answered
  // text came. Counts the bytes and the CR LF pairs read. False on
  // timeout, hang-up or the door's end before `end`.
  bool ReadUntil(std::string_view end, const std::vector<std::pair<std::string, std::string>>& answers = {},
                 int timeout_ms = 30000) {
    size_t longest = end.size();
    for (const auto& a : answers) longest = std::max(longest, a.first.size());
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // What is already held (read with an earlier text) counts first.
      for (;;) {
        size_t best = std::string::npos;
        const std::pair<std::string, std::string>* hit = nullptr;
        size_t hit_size = 0;
        for (const auto& a : answers) {
          const size_t at = tail_.find(a.first);
          if (at < best) {
            best = at;
            hit = &a;
            hit_size = a.first.size();
          }
        }
        const size_t end_at = tail_.find(end);
        if (end_at != std::string::npos && end_at <= best) {
          tail_.erase(0, end_at + end.size());
          return true;
        }
        if (hit == nullptr) break;
        Send(hit->second);
        answered_ = Steady::now();
        prompt_times.push_back(last_read_);
        tail_.erase(0, best + hit_size);
      }
      if (tail_.size() >= longest) tail_.erase(0, tail_.size() - (longest - 1));
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count());
      if (left <= 0) return false;
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      const ssize_t got = read(fd_, buffer_, sizeof buffer_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      last_read_ = arrived = Steady::now();
      if (want_next_read_) {
        next_read = last_read_;
        want_next_read_ = false;
      }
      if (answered_ != Steady::time_point{}) {
        answer_delays.push_back(Seconds(last_read_ - answered_));
        answered_ = {};
      }
      bytes_read += static_cast<size_t>(got);
      if (read_times_.size() < kKeptReads) read_times_.push_back({bytes_read, last_read_});
      const std::string_view chunk(buffer_, static_cast<size_t>(got));
      // A CR LF split between reads counts once, in the read of its LF.
      if (last_was_cr_ && chunk[0] == '\n') ++line_ends;
      for (size_t at = chunk.find("\r\n"); at != std::string_view::npos; at = chunk.find("\r\n", at + 2)) ++line_ends;
      last_was_cr_ = chunk.back() == '\r';
      tail_.append(chunk);
    }
  }

  // `next_read` becomes the moment of the next read that brings bytes.
  void MarkNextRead() {
    want_next_read_ = true;
    next_read = {};
  }

  // Drops whatever the door has sent and not been read (after a program
  // that had the line).
  void Forget() { tail_.clear(); }

  // Waits for the door's end (reading and dropping what it still sends):
  // its exit code, with its resource use.
  int WaitExit(struct rusage* usage, int timeout_ms = 30000) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
    int code = -1;
    for (;;) {
      int status = 0;
      if (wait4(pid_, &status, WNOHANG, usage) == pid_) {
        ended_ = true;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count());
      if (left <= 0) break;
      struct pollfd p[2] = {{line_open_ ? fd_ : -1, POLLIN, 0}, {pidfd, POLLIN, 0}};
      if (poll(p, 2, left) > 0 && (p[0].revents & (POLLIN | POLLHUP)) != 0 && read(fd_, buffer_, sizeof buffer_) <= 0) {
        line_open_ = false;
      }
    }
    if (pidfd >= 0) close(pidfd);
    return code;
  }

  // When the read that brought byte `offset` + 1 returned (the first reads
  // of a run only: start-up).
  Steady::time_point first_read_after(size_t offset) const {
    for (const auto& [total, when] : read_times_) {
      if (total > offset) return when;
    }
    return {};
  }

  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }

  Steady::time_point started{};  // just before the spawn
  Steady::time_point arrived{};  // the last read, or WaitReadable's moment
  Steady::time_point next_read{};  // see MarkNextRead
  std::vector<Steady::time_point> prompt_times;
  std::vector<double> answer_delays;  // seconds from each answer to the next read
  size_t bytes_read = 0;
  size_t line_ends = 0;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool ended_ = false;
  bool line_open_ = true;
  bool want_next_read_ = false;
  bool last_was_cr_ = false;
  Steady::time_point last_read_{};
  Steady::time_point answered_{};
  std::string tail_;
  static constexpr size_t kKeptReads = 64;
  std::vector<std::pair<size_t, Steady::time_point>> read_times_;  // bytes read so far, when
  char buffer_[1 << 16];
};

}  // namespace qelmo::bench

#endif  // QELMO_BENCH_DOOR_LINE_H_
