// Download figures on this machine, in one run:
//  1. the download-counter update of one entry in a 50,000-line FILES.BBS
//     (lock, read, "files.bak", the new list fsynced and renamed over the
//     old one, the directory fsynced), as a ratio to a durable copy of the
//     same file beside it (`cp`, started straight without a shell, then
//     fsync of the copy and of its directory; goal 1.5x) and to a plain
//     `cp`;
//  2. a 10 MB Zmodem download from the real door (qelmo-ra, protocol
//     "qelmo-xfer sz -b" with its transfer log) to a real `rz` over a
//     socketpair, against `sz` to `rz` directly on a socketpair; goal: the
//     door and the adapter cost under 5% of the transfer time;
//  3. the same download on a telnet line ("telnet:fd:N", the caller's side
//     a telnet client relaying for rz, as a telnet terminal program does),
//     against the door without telnet; goal: the telnet relays cost under
//     5%. The processor time of the door's side and of the bench process
//     (the caller's relay) tells the two relays' shares apart.
// The downloads also run with 1 and 20 MB, which tell the fixed cost of a
// run from the cost per megabyte. Best of the runs of each.
// Usage: download_bench [runs]   (default 5)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/library/downloads/completion.h"
#include "platform/shared_file.h"
#include "tests/support/door_harness.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time (user and system) of this process and of its waited-for
// descendants. On a loaded machine it moves far less than the wall clock,
// and it tells the door's side (the door, its relay, the adapter, sz) from
// the caller's (the bench's own relay for rz, and rz).
struct CpuTime {
  double self = 0, children = 0;
};

CpuTime CpuNow() {
  auto seconds = [](const struct rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  struct rusage self = {}, children = {};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return {seconds(self), seconds(children)};
}

std::string Payload(size_t size) {
  std::string data(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<char>(x >> 16);
  }
  return data;
}

// fsync of `path` (a file or a directory); false when it fails.
bool Sync(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

double CounterUpdate(int runs, double* cp_seconds, double* durable_seconds) {
  TempDir dir;
  dir.MakeDir("area");
  std::string list;
  for (int i = 0; i < 50000; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "F%07d.ZIP  [%d] A file of the big area, number %d\r\n", i, i % 97, i);
    list += line;
  }
  dir.Write("area/FILES.BBS", list);
  const std::string area = dir.Path("area") + "/";
  double best = 1e9;
  double best_cp = 1e9;
  double best_durable = 1e9;
  // `cp` itself, started as the update's caller would start a program
  // (no shell before it), copying the same list to a file beside it.
  const std::string from = dir.Path("area/FILES.BBS");
  const std::string to = dir.Path("area/copy.bbs");
  auto cp = [&]() {
    char* const argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()), const_cast<char*>(to.c_str()),
                          nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Each run first lets earlier writes reach the disk, so that no fsync
  // pays for another's data.
  for (int r = 0; r < runs; ++r) {
    sync();
    Steady::time_point t0 = Steady::now();
    if (UpdateDownloadCounters(area, "F0025000.ZIP") != kDosOk) std::fprintf(stderr, "update failed\n");
    best = std::min(best, Seconds(Steady::now() - t0));
    sync();
    t0 = Steady::now();
    if (!cp() || !Sync(to) || !Sync(dir.Path("area"))) {
      std::fprintf(stderr, "durable cp failed\n");
    }
    best_durable = std::min(best_durable, Seconds(Steady::now() - t0));
    sync();
    t0 = Steady::now();
    if (!cp()) std::fprintf(stderr, "cp failed\n");
    best_cp = std::min(best_cp, Seconds(Steady::now() - t0));
  }
  *cp_seconds = best_cp;
  *durable_seconds = best_durable;
  // QELMO_BENCH_PARTS=1 also shows where the update's time goes.
  if (std::getenv("QELMO_BENCH_PARTS") != nullptr) {
    std::string host = dir.Path("area/FILES.BBS"), contents;
    sync();
    auto t0 = Steady::now();
    ReadWholeFile(host, &contents);
    auto t1 = Steady::now();
    std::deque<std::string> raised;
    const std::vector<std::string_view> pieces = RaisedListPieces(contents, "F0025000.ZIP", &raised);
    auto t2 = Steady::now();
    ReplaceFileWithPieces(host, pieces);
    auto t3 = Steady::now();
    ReplaceFileWithCopyOf(dir.Path("area/files.bak"), host, pieces, Durability::kUnsynced);
    auto t4 = Steady::now();
    std::printf("read %.4f raise %.4f bbs %.4f bak %.4f\n", Seconds(t1 - t0), Seconds(t2 - t1), Seconds(t3 - t2),
                Seconds(t4 - t3));
  }
  return best;
}

pid_t Spawn(const std::vector<std::string>& argv, int fd, const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(fd, 0);
    dup2(fd, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

double DirectZmodem(const std::string& payload) {
  TempDir from;
  TempDir to;
  from.Write("BIG.ZIP", payload);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  const Steady::time_point t0 = Steady::now();
  const pid_t sender = Spawn({"sz", "-b", "BIG.ZIP"}, pair[0], from.path());
  const pid_t receiver = Spawn({"rz", "-b"}, pair[1], to.path());
  close(pair[0]);
  close(pair[1]);
  waitpid(receiver, nullptr, 0);
  const double seconds = Seconds(Steady::now() - t0);
  waitpid(sender, nullptr, 0);
  if (to.Read("BIG.ZIP") != payload) std::fprintf(stderr, "direct transfer differs\n");
  return seconds;
}

// The door's download, from the key that starts it to rz's end, and to the
// door's menu after the accounting.
double DoorZmodem(const std::string& payload, double* to_menu, bool telnet = false, CpuTime* cpu = nullptr) {
  FixtureBbs bbs;
  bbs.config[11] = "E";
  bbs.protocols = "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n";
  SetExitField(bbs.record, ExitField16::kDailyDownloadLimit, 30000);
  SetExitField(bbs.record, ExitField16::kTimeLimit, 2000);
  bbs.drop_lines[11] = "2000";
  bbs.Write();
  bbs.dir().Write("FILES/UTILS/BIG.ZIP", payload);
  bbs.dir().Write("FILES/UTILS/FILES.BBS", "BIG.ZIP      [0] Ten megabytes\r\n");
  TempDir caller;
  DoorOptions options;
  options.telnet = telnet;
  DoorProcess door(bbs, options);
  if (!door.WaitForText(" Choice ")) return -1;
  door.Send("D");
  if (!door.WaitForText(" Choice ")) return -1;
  door.Send("Z");
  for (const char* name : {"BIG\r", "\r"}) {
    if (!door.WaitForText("Enter Filename #")) return -1;
    door.ReadFor(200);
    door.Send(name);
  }
  if (!door.WaitForText("Logoff after Download?")) return -1;
  door.Send("N");
  if (!door.WaitForText("Hit enter to start Download")) return -1;
  door.ReadFor(200);
  const CpuTime cpu0 = CpuNow();
  const Steady::time_point t0 = Steady::now();
  door.Send("\r");
  door.RunOnCallerLine({"rz", "-b"}, caller.path());
  const double seconds = Seconds(Steady::now() - t0);
  if (!door.WaitForText(" Choice ")) return -1;
  *to_menu = Seconds(Steady::now() - t0);
  door.Send("R");
  door.WaitForExit();
  const CpuTime cpu1 = CpuNow();
  if (cpu != nullptr) *cpu = {cpu1.self - cpu0.self, cpu1.children - cpu0.children};
  if (caller.Read("BIG.ZIP") != payload) std::fprintf(stderr, "door transfer differs\n");
  return seconds;
}

}  // namespace
}  // namespace qelmo

int main(int argc, char** argv) {
  using namespace qelmo;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  double cp = 0;
  double durable = 0;
  const double update = CounterUpdate(runs, &cp, &durable);
  std::printf("counter update, 50,000-line FILES.BBS: %.4f s; durable copy (cp + fsync of file and directory): "
              "%.4f s, ratio %.2fx (goal <= 1.5x); plain cp: %.4f s, ratio %.2fx\n",
              update, durable, update / durable, cp, update / cp);
  if (std::getenv("QELMO_BENCH_COUNTER_ONLY") != nullptr) return 0;

  // 1, 10 and 20 MB: what the door adds is a fixed cost per run plus a
  // cost per megabyte, told apart by the line through the 1 and 20 MB
  // figures.
  struct Figures {
    int megabytes;
    double direct = 1e9, through_door = 1e9, menu = 1e9, over_telnet = 1e9;
    // Least processor time of the runs: the bench process (on a telnet
    // line, its relay is the caller's terminal program) and its children
    // (the door with everything it starts, and rz).
    CpuTime cpu_plain{1e9, 1e9}, cpu_telnet{1e9, 1e9};
  };
  // QELMO_BENCH_SIZES=10 (or "1,20", ...) runs only those sizes.
  std::vector<Figures> sizes = {{1}, {10}, {20}};
  if (const char* only = std::getenv("QELMO_BENCH_SIZES")) {
    sizes.clear();
    for (const char* p = only; *p != '\0';) {
      char* end = nullptr;
      const long mb = std::strtol(p, &end, 10);
      if (end == p) break;
      if (mb > 0) sizes.push_back({static_cast<int>(mb)});
      p = *end == ',' ? end + 1 : end;
    }
    if (sizes.empty()) sizes = {{10}};
  }
  for (Figures& f : sizes) {
    const std::string payload = Payload(static_cast<size_t>(f.megabytes) * 1024 * 1024);
    for (int r = 0; r < runs; ++r) {
      f.direct = std::min(f.direct, DirectZmodem(payload));
      double to_menu = 0;
      CpuTime cpu;
      const double d = DoorZmodem(payload, &to_menu, false, &cpu);
      if (d > 0) {
        f.through_door = std::min(f.through_door, d);
        f.menu = std::min(f.menu, to_menu);
        f.cpu_plain = {std::min(f.cpu_plain.self, cpu.self), std::min(f.cpu_plain.children, cpu.children)};
      }
      const double t = DoorZmodem(payload, &to_menu, /*telnet=*/true, &cpu);
      if (t > 0) {
        f.over_telnet = std::min(f.over_telnet, t);
        f.cpu_telnet = {std::min(f.cpu_telnet.self, cpu.self), std::min(f.cpu_telnet.children, cpu.children)};
      }
    }
  }
  for (const Figures& f : sizes) {
    std::printf("%2d MB Zmodem: sz to rz %.3f s; door to rz %.3f s (%+.1f%%%s); back at the menu after %.3f s\n",
                f.megabytes, f.direct, f.through_door, (f.through_door / f.direct - 1) * 100,
                f.megabytes == 10 ? ", goal < 5%" : "", f.menu);
  }
  for (const Figures& f : sizes) {
    std::printf("%2d MB Zmodem on a telnet line: door to rz %.3f s against %.3f s without telnet (%+.1f%%%s)\n",
                f.megabytes, f.over_telnet, f.through_door, (f.over_telnet / f.through_door - 1) * 100,
                f.megabytes == 10 ? ", goal < 5%" : "");
  }
  for (const Figures& f : sizes) {
    // Without telnet the bench process only waits; on a telnet line it is
    // the caller's relay. The children's extra is the door's relay.
    std::printf("%2d MB processor time: door's side %.1f ms, on a telnet line %.1f ms (door's relay %+.2f ms per MB); "
                "caller's side %.1f ms, on a telnet line %.1f ms (caller's relay %+.2f ms per MB)\n",
                f.megabytes, f.cpu_plain.children * 1000, f.cpu_telnet.children * 1000,
                (f.cpu_telnet.children - f.cpu_plain.children) * 1000 / f.megabytes, f.cpu_plain.self * 1000,
                f.cpu_telnet.self * 1000, (f.cpu_telnet.self - f.cpu_plain.self) * 1000 / f.megabytes);
  }
  if (sizes.size() < 2) return 0;
  const Figures& small = sizes.front();
  const Figures& large = sizes.back();
  const double span = large.megabytes - small.megabytes;
  auto split = [&](const char* what, double small_extra, double large_extra) {
    const double per_mb = (large_extra - small_extra) / span;
    const double fixed = small_extra - per_mb * small.megabytes;
    std::printf("%s: fixed %.1f ms per run, %.2f ms per MB\n", what, fixed * 1000, per_mb * 1000);
  };
  split("the door's cost over sz to rz", small.through_door - small.direct, large.through_door - large.direct);
  split("the telnet relays' cost over the door", small.over_telnet - small.through_door,
        large.over_telnet - large.through_door);
  split("sz to rz itself", small.direct, large.direct);
  return 0;
}
