#include "platform/link/telnet_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/link/link_io.h"

namespace qelmo {
namespace {

// Each direction holds at most this much before it stops reading its
// source, so a side that does not read slows the other down.
constexpr size_t kRelayHold = 262144;
constexpr size_t kRelayRead = 131072;
// The socket pair's buffers: room for a driver's whole burst while the
// relay gathers (the kernel caps the request at its own maximum).
constexpr int kRelaySocketBuffer = 1 << 20;
// A driver writes a stream in small blocks (sz: about 1 KB each); woken for
// every one, the relay would spend its time in wake-ups and system calls.
// While one side keeps sending (data in two rounds in a row from the same
// side), the relay lets it write on for this long before the next round,
// then reads what has gathered at once. A lone message (a header and its
// answer) is passed on at once: the pause only starts once a side has
// been seen streaming, and an idle relay blocks in poll.
constexpr long kRelayGatherNs = 300000;

WriteKind KindOf(int fd) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) return WriteKind::kPlain;
  if (S_ISSOCK(st.st_mode)) return WriteKind::kSocket;
  if (S_ISFIFO(st.st_mode)) return WriteKind::kPipe;
  return WriteKind::kPlain;
}

// Closes every descriptor but the three the relay uses.
void CloseAllBut(int a, int b, int c) {
  std::vector<unsigned> keep = {static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c)};
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  unsigned from = 0;
  for (unsigned k : keep) {
    if (k > from) syscall(SYS_close_range, from, k - 1, 0U);
    from = k + 1;
  }
  syscall(SYS_close_range, from, ~0U, 0U);
}

// One read of `fd`: the bytes, 0 at end of file or on a lost line, -1 when
// nothing is there now.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  return n;
}

}  // namespace

namespace {

// The relay's loop; `codec` null passes bytes as they are.
void RunRelay(int line_in, int line_out, int program_fd, TelnetCodec* codec) {
  for (int fd : {line_in, line_out, program_fd}) SetNonBlocking(fd, fcntl(fd, F_GETFL));
  const WriteKind line_kind = KindOf(line_out);
  const bool one_line_fd = line_in == line_out;
  ByteQueue to_program, to_line;
  std::string decoded, encoded, replies;
  std::vector<char> buffer(kRelayRead);
  bool program_open = true;  // the program may still write
  // Rounds in a row in which each side had data for the other.
  int line_streak = 0, program_streak = 0;
  for (;;) {
    // The caller's bytes are read only while both queues have room: his
    // requests are answered into to_line, so a caller who sends them and
    // never reads must not grow it without bound.
    const bool want_line = to_program.size() < kRelayHold && to_line.size() < kRelayHold;
    const bool want_program = program_open && to_line.size() < kRelayHold;
    short line_revents = 0, program_revents = 0;  // output is tried whenever it waits
    if (line_streak >= 2 || program_streak >= 2) {
      // A side is streaming: let it gather, then try every read and write
      // without asking poll first (a read that finds nothing costs what
      // the poll would have).
      struct timespec gather = {0, kRelayGatherNs};
      nanosleep(&gather, nullptr);
      line_revents = want_line ? POLLIN : 0;
      program_revents = want_program ? POLLIN : 0;
    } else {
      struct pollfd fds[3];
      nfds_t n = 0;
      const short line_events = want_line ? POLLIN : 0;
      const short out_events = to_line.empty() ? 0 : POLLOUT;
      if (one_line_fd) {
        fds[n++] = {line_in, static_cast<short>(line_events | out_events), 0};
      } else {
        fds[n++] = {line_in, line_events, 0};
        fds[n++] = {line_out, out_events, 0};
      }
      const nfds_t program_slot = n;
      short program_events = static_cast<short>(to_program.empty() ? 0 : POLLOUT);
      if (want_program) program_events |= POLLIN;
      fds[n++] = {program_fd, program_events, 0};
      if (poll(fds, n, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      line_revents = fds[0].revents;
      program_revents = fds[program_slot].revents;
    }
    bool line_data = false, program_data = false;
    // The caller's bytes: decoded for the program, answers to the caller.
    if (line_revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      const ssize_t got = ReadSome(line_in, buffer.data(), buffer.size());
      if (got == 0) return;  // the caller has gone: the program reads end of file
      if (got > 0) {
        line_data = true;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
        if (codec == nullptr) {
          to_program.Append(bytes);
        } else {
          decoded.clear();
          replies.clear();
          TelnetDecode(*codec, bytes, false, decoded, replies);
          to_program.Append(decoded);
          to_line.Append(replies);
        }
      }
    }
    // The program's bytes, encoded for the line.
    if (program_open && (program_revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = ReadSome(program_fd, buffer.data(), buffer.size());
      if (got == 0) {
        program_open = false;
      } else if (got > 0) {
        program_data = true;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
        if (codec == nullptr) {
          to_line.Append(bytes);
        } else {
          encoded.clear();
          TelnetEncode(*codec, bytes, encoded);
          to_line.Append(encoded);
        }
      }
    }
    line_streak = line_data ? line_streak + 1 : 0;
    program_streak = program_data ? program_streak + 1 : 0;
    if (!to_program.empty() && program_open) {
      if (WriteOnce(program_fd, to_program, WriteKind::kSocket) == IoResult::kLost) {
        program_open = false;  // it has stopped reading; what it wrote still goes out
        to_program.Clear();
      }
    }
    if (!to_line.empty() && WriteOnce(line_out, to_line, line_kind) == IoResult::kLost) return;
    if (!program_open) {
      // Everything the program wrote goes out, waiting a bounded time for a
      // caller who does not read.
      const int64_t deadline = MonotonicMilliseconds() + kLinkDrainMs;
      while (!to_line.empty()) {
        const int64_t left = deadline - MonotonicMilliseconds();
        if (left <= 0) return;
        const short revents = PollOne(line_out, POLLOUT, static_cast<int>(left));
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (WriteOnce(line_out, to_line, line_kind) == IoResult::kLost) return;
      }
      return;
    }
  }
}

}  // namespace

void RunTelnetRelay(int line_in, int line_out, int program_fd, TelnetCodec codec) {
  RunRelay(line_in, line_out, program_fd, &codec);
}

void RunPlainRelay(int line_in, int line_out, int program_fd) { RunRelay(line_in, line_out, program_fd, nullptr); }

namespace {

bool StartRelay(TelnetRelay& relay, int line_in, int line_out, const TelnetCodec* codec) {
  if (RelayRunning(relay) || line_in < 0 || line_out < 0) return false;
  int pair_fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_fds) != 0) return false;
  UniqueFd program_end(pair_fds[0]);
  UniqueFd relay_end(pair_fds[1]);
  for (int fd : pair_fds) {
    for (int option : {SO_SNDBUF, SO_RCVBUF}) {
      setsockopt(fd, SOL_SOCKET, option, &kRelaySocketBuffer, sizeof kRelaySocketBuffer);
    }
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // the door is already gone
    // The door's handlers only set a flag of the door; here a hang-up
    // signal ends the relay, and the program sees end of file.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &dfl, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseAllBut(line_in, line_out, relay_end.get());
    if (codec != nullptr) {
      RunTelnetRelay(line_in, line_out, relay_end.get(), *codec);
    } else {
      RunPlainRelay(line_in, line_out, relay_end.get());
    }
    _exit(0);
  }
  relay_end.reset();
  if (pid < 0) return false;
  relay.pid = pid;
  relay.program_fd = std::move(program_end);
  return true;
}

}  // namespace

bool StartTelnetRelay(TelnetRelay& relay, int line_in, int line_out, const TelnetCodec& codec) {
  return StartRelay(relay, line_in, line_out, &codec);
}

bool StartPlainRelay(TelnetRelay& relay, int line_in, int line_out) {
  return StartRelay(relay, line_in, line_out, nullptr);
}

void EndTelnetRelay(TelnetRelay& relay) {
  if (relay.program_fd) {
    // A program's child may still hold this end; shutting the socket down
    // ends the relay's reading all the same.
    shutdown(relay.program_fd.get(), SHUT_RDWR);
    relay.program_fd.reset();
  }
  if (relay.pid > 0) {
    while (waitpid(relay.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    relay.pid = -1;
  }
}

}  // namespace qelmo
