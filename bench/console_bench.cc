// Console figures on this machine, through the real fd: link:
//  1. CPU used by a door idle at GetKey (a child process, getrusage), as a
//     percentage of one core;
//  2. throughput of a 1 MB ANSI text through ShowText to a socketpair and to
//     a pty, paired (bench/paired.h) with raw 4 KB writes over the same kind
//     of descriptor, and with raw writes of the door's own block size; the
//     socketpair also with the door drawing on a sysop's terminal (a pty);
//  3. delay from a hot key arriving to ShowText returning, to the next prompt
//     reaching the caller, and to the door's Print of it returning, by when
//     the local screen is whole (medians and quartiles of 50 runs; the goal
//     is absolute, there is no reference).
// Usage: console_bench [idle_seconds] [pairs]   (default 10 7; 0 leaves out
// part 1)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/open_console.h"
#include "door/console/show_text.h"
#include "platform/clock.h"
#include "platform/link/link_io.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

std::string AnsiText(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "\x1b[1;3" + std::to_string(i % 8) + "m\xc9\xcd\xcd\xbb QELMO" + std::to_string(i) +
            ".ZIP  123456  01-02-93 \x1b[0;36mA file description of fair length\x1b[K\r\n";
  }
  text.resize(size);
  return text;
}

std::string DropFileContents() {
  return "Bench BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400\r\n0\r\nJOHN\r\nDOE\r\nTown\r\n1\r\n100\r\n600\r\n";
}

// A console on descriptor `fd` through QELMO_COM1=fd:N, opened in `dir`.
struct DoorSide {
  SystemClock clock;
  std::unique_ptr<LocalTerminal> terminal;
  FakeCommandRunner runner;
  Console console;
  // `sysop_tty`: the sysop's terminal (-1: a door run without one).
  explicit DoorSide(int fd, int sysop_tty = -1)
      : terminal(sysop_tty >= 0 ? MakeLocalTerminal(sysop_tty, sysop_tty) : MakeNullTerminal()) {
    setenv("QELMO_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
    console.clock = &clock;
    console.local = terminal.get();
    console.runner = &runner;
    OpenConsole(console, 1);  // sends two form feeds
  }
  ~DoorSide() {
    console.link.reset();  // puts back the descriptor's modes
  }
};

// Drains `fd` until `total` bytes have arrived (or the peer closes).
size_t Drain(int fd, size_t total) {
  std::vector<char> buf(1 << 16);
  size_t got = 0;
  while (got < total) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void WriteAll(int fd, const std::string& text, size_t block) {
  for (size_t at = 0; at < text.size();) {
    size_t n = std::min(block, text.size() - at);
    ssize_t w = write(fd, text.data() + at, n);
    if (w > 0) {
      at += static_cast<size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else if (w < 0 && errno != EINTR) {
      return;
    }
  }
}

// --- 1. idle CPU -------------------------------------------------------------

void IdleCpu(int seconds) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    close(sv[1]);
    try {
      DoorSide door(sv[0]);
      GetKey(door.console);
    } catch (const DoorEnded&) {
    }
    _exit(0);
  }
  close(sv[0]);
  // Let the child open its console, then measure only its wait.
  Drain(sv[1], 2);
  sleep(static_cast<unsigned>(seconds));
  if (write(sv[1], "x", 1) != 1) std::perror("write");
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  close(sv[1]);
  double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::printf("idle at GetKey for %d s: %.4f CPU s = %.4f%% of a core (goal < 0.1%%)\n", seconds, cpu,
              100.0 * cpu / seconds);
}

// --- 2. throughput -------------------------------------------------------------

struct Pair {
  int door = -1;    // the door's end
  int caller = -1;  // the reader's end
};

Pair MakeSocketPair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
  return {sv[0], sv[1]};
}

Pair MakePty() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  struct termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  return {slave, master};
}

void ClosePair(Pair p) {
  close(p.door);
  close(p.caller);
}

double RawSeconds(Pair p, const std::string& text, size_t block = 4096) {
  const auto start = Steady::now();
  std::thread reader([&] { Drain(p.caller, text.size()); });
  WriteAll(p.door, text, block);
  reader.join();
  return Seconds(Steady::now() - start);
}

// The sysop's terminal: a pty whose screen side a thread reads as fast as
// the door draws.
struct SysopTerminal {
  Pair pty = MakePty();
  std::atomic<bool> done{false};
  std::thread drainer{[this] {
    std::vector<char> buf(1 << 16);
    while (!done) {
      struct pollfd q = {pty.caller, POLLIN, 0};
      if (poll(&q, 1, 20) > 0 && read(pty.caller, buf.data(), buf.size()) <= 0) break;
    }
  }};
  ~SysopTerminal() {
    done = true;
    drainer.join();
    ClosePair(pty);
  }
};

double ShowTextSeconds(Pair p, const std::string& text, int sysop_tty = -1) {
  std::thread reader;
  double seconds = 0;
  {
    // The reader takes the two form feeds of OpenConsole too.
    reader = std::thread([&] { Drain(p.caller, text.size() + 2); });
    DoorSide door(p.door, sysop_tty);
    const auto start = Steady::now();
    ShowText(door.console, text, TextMode::kText, "");
    // What the door still holds (less than a block, which a pty may not
    // have taken yet) goes out as the line is closed.
    door.console.link->Deinitialise();
    reader.join();
    seconds = Seconds(Steady::now() - start);
  }
  return seconds;
}

// `with_sysop_terminal`: the door also draws on a sysop's terminal (a pty
// drained by a thread) instead of running without one.
void Throughput(const char* name, Pair (*make)(), int pairs, bool with_sysop_terminal = false) {
  const std::string text = AnsiText(1 << 20);
  auto raw = [&](size_t block) {
    Pair p = make();
    const double s = RawSeconds(p, text, block);
    ClosePair(p);
    return s;
  };
  auto show = [&] {
    Pair door = make();
    double s = 0;
    if (with_sysop_terminal) {
      SysopTerminal sysop;
      s = ShowTextSeconds(door, text, sysop.pty.door);
    } else {
      s = ShowTextSeconds(door, text);
    }
    ClosePair(door);
    return s;
  };
  // Seconds for 1 MB: the rows give MB/s from the best of each side, and
  // the ratio of the times (the reference's speed over the door's).
  const bench::Paired raw_4k = bench::RunPaired(pairs, show, [&] { return raw(4096); });
  const bench::Paired raw_block = bench::RunPaired(pairs, show, [&] { return raw(kLinkBlock); });
  const std::string what = std::string("1 MB through ShowText to a ") + name +
                           (with_sysop_terminal ? " with a sysop terminal on a pty" : "");
  char note[160];
  std::snprintf(note, sizeof note, "; best %.0f MB/s against %.0f MB/s (goal: the door at least half the speed, "
                "ratio <= 2x)", 1.0 / raw_4k.BestA(), 1.0 / raw_4k.BestB());
  bench::PrintRow(what.c_str(), "ShowText", "raw 4 KB writes", raw_4k, bench::Unit::kMilliseconds, note);
  std::snprintf(note, sizeof note, "; best %.0f MB/s against %.0f MB/s", 1.0 / raw_block.BestA(),
                1.0 / raw_block.BestB());
  const std::string block = "raw writes of the door's block (" + std::to_string(kLinkBlock / 1024) + " KB)";
  bench::PrintRow(what.c_str(), "ShowText", block.c_str(), raw_block, bench::Unit::kMilliseconds, note);
}

// --- 3. hot-key latency -------------------------------------------------------

void HotKeyLatency(int runs) {
  const std::string text = AnsiText(4 << 20);
  std::mt19937 random(12345);
  std::vector<double> delays_ms;
  std::vector<double> seen_ms;    // to the next prompt reaching the caller
  std::vector<double> prompt_ms;  // to the door's Print of it returning: the local screen is whole by then
  std::vector<double> after_kb;
  for (int run = 0; run < runs; ++run) {
    Pair p = MakeSocketPair();
    const size_t key_at = 64 * 1024 + random() % (1 << 20);
    std::atomic<int64_t> key_sent_ns{0};
    std::atomic<bool> done{false};
    size_t received_after_key = 0;
    int64_t seen_ns = 0;
    std::thread reader([&] {
      std::vector<char> buf(1 << 16);
      size_t got = 0;
      std::string tail;  // the last bytes, so that a prompt split between reads is found
      while (!done) {
        struct pollfd q = {p.caller, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        ssize_t n = read(p.caller, buf.data(), buf.size());
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (key_sent_ns != 0) {
          received_after_key += static_cast<size_t>(n);
          tail.append(buf.data(), static_cast<size_t>(n));
          if (seen_ns == 0 && tail.find("Choice: ") != std::string::npos) {
            seen_ns = Steady::now().time_since_epoch().count();
          }
          tail.erase(0, tail.size() > 8 ? tail.size() - 8 : 0);
        }
        if (key_sent_ns == 0 && got >= key_at) {
          key_sent_ns = Steady::now().time_since_epoch().count();
          if (write(p.caller, "Q", 1) != 1) break;
        }
      }
    });
    int64_t stopped_ns = 0;
    int64_t prompt_ns = 0;
    {
      DoorSide door(p.door);
      ShowText(door.console, text, TextMode::kText, "Q");
      stopped_ns = Steady::now().time_since_epoch().count();
      Print(door.console, "Choice: ");
      prompt_ns = Steady::now().time_since_epoch().count();
    }
    done = true;
    reader.join();
    ClosePair(p);
    if (key_sent_ns != 0) {
      delays_ms.push_back(static_cast<double>(stopped_ns - key_sent_ns) / 1e6);
      prompt_ms.push_back(static_cast<double>(prompt_ns - key_sent_ns) / 1e6);
      if (seen_ns != 0) seen_ms.push_back(static_cast<double>(seen_ns - key_sent_ns) / 1e6);
      after_kb.push_back(static_cast<double>(received_after_key) / 1024.0);
    }
  }
  if (delays_ms.empty() || seen_ms.empty()) return;
  using bench::Quantile;
  auto spread = [](const std::vector<double>& v) {
    char text[96];
    std::snprintf(text, sizeof text, "median %.3f ms (quartiles %.3f-%.3f, max %.3f)", Quantile(v, 0.5),
                  Quantile(v, 0.25), Quantile(v, 0.75), Quantile(v, 1));
    return std::string(text);
  };
  std::printf("hot key to display stopped (socketpair, %zu runs): %s (goal < 1 ms median); the next prompt at the "
              "caller: %s; the door's Print of it done (local screen whole): %s; bytes reaching the caller after "
              "the key: median %.1f KB\n",
              delays_ms.size(), spread(delays_ms).c_str(), spread(seen_ms).c_str(), spread(prompt_ms).c_str(),
              Quantile(after_kb, 0.5));
}

}  // namespace
}  // namespace qelmo

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int idle_seconds = argc > 1 ? std::max(0, atoi(argv[1])) : 10;
  const int pairs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
  signal(SIGPIPE, SIG_IGN);
  qelmo::TempDir dir;
  dir.Write("DORINFO1.DEF", qelmo::DropFileContents());
  qelmo::ScopedChdir cd(dir.path());
  qelmo::Throughput("socketpair", qelmo::MakeSocketPair, pairs);
  qelmo::Throughput("socketpair", qelmo::MakeSocketPair, pairs, /*with_sysop_terminal=*/true);
  qelmo::Throughput("pty", qelmo::MakePty, pairs);
  qelmo::HotKeyLatency(50);
  if (idle_seconds > 0) qelmo::IdleCpu(idle_seconds);
  return 0;
}
