// Transfer figures on this machine, in one run, each paired with its
// reference (bench/paired.h):
//  1. the download-counter update of one entry in a 50,000-line FILES.BBS
//     (lock, read, "files.bak", the new list fsynced and renamed over the
//     old one, the directory fsynced), against a durable copy of the same
//     file beside it (`cp`, started straight without a shell, then fsync
//     of the copy and of its directory; goal 1.5x) and against a plain
//     `cp`;
//  2. 1, 10 and 20 MB Zmodem downloads from the real door (qelmo-ra,
//     protocol "qelmo-xfer sz -b" with its transfer log) to a real `rz`
//     started at the Enter that starts the download, over a socketpair,
//     against `sz` to `rz` directly on a socketpair; goal: the door and the
//     adapter cost under 5% of the transfer time; the median per-pair
//     difference at 1 and 20 MB tells a fixed cost per run from a cost per
//     megabyte;
//  3. the same download on a telnet line ("telnet:fd:N", the caller's side
//     a telnet client relaying for rz, as a telnet terminal program does),
//     against the door without telnet; goal: the telnet relays cost under
//     5%. The processor time of the door's side and of the bench process
//     (the caller's relay) tells the two relays' shares apart;
//  4. the phases of a 10 MB download and of a 10 MB upload ("qelmo-xfer rz
//     -b") on the real clock, the caller a lean reader that starts its own
//     program (rz, or sz) when the door's driver speaks first, as a
//     terminal program does: Enter to the driver's first byte on the line
//     (against the exec of sz, or rz, to its first byte), that byte to the
//     caller's program done (against the same directly), and the caller's
//     program done to the door's first byte and to its next prompt (goal:
//     Enter to the first byte and the end to the prompt under 3 ms each).
// Usage: download_bench [pairs]   (default 5)
//   QELMO_BENCH_SIZES=10 (or "1,20", ...) runs only those sizes in 2 and 3;
//   QELMO_BENCH_COUNTER_ONLY=1 runs only 1; QELMO_BENCH_PHASES_ONLY=1 only 4.
#include <fcntl.h>
#include <poll.h>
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

#include "bench/door_line.h"
#include "bench/paired.h"
#include "door/library/downloads/completion.h"
#include "platform/shared_file.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using bench::Paired;
using bench::PrintRow;
using bench::Quantile;
using bench::RunPaired;
using bench::Seconds;
using bench::Steady;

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

void CounterUpdate(int pairs) {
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
  auto update = [&] {
    sync();
    const Steady::time_point t0 = Steady::now();
    if (!UpdateDownloadCounters(area, "F0025000.ZIP").ok()) return -1.0;
    return Seconds(Steady::now() - t0);
  };
  auto durable = [&] {
    sync();
    const Steady::time_point t0 = Steady::now();
    if (!cp() || !Sync(to) || !Sync(dir.Path("area"))) return -1.0;
    return Seconds(Steady::now() - t0);
  };
  auto plain = [&] {
    sync();
    const Steady::time_point t0 = Steady::now();
    if (!cp()) return -1.0;
    return Seconds(Steady::now() - t0);
  };
  PrintRow("counter update, 50,000-line FILES.BBS (goal <= 1.5x)", "update",
           "durable copy (cp + fsync of file and directory)", RunPaired(pairs, update, durable));
  PrintRow("counter update, 50,000-line FILES.BBS", "update", "plain cp", RunPaired(pairs, update, plain));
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
}

// Starts `argv` in `dir` with `fd` as stdin and stdout, stderr dropped;
// posix_spawn (a vfork), so that no figure pays for copying the bench's
// own memory, which holds the payloads.
pid_t Spawn(const std::vector<std::string>& argv, int fd, const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

double DirectZmodem(const std::string& payload) {
  TempDir from;
  TempDir to;
  from.Write("BIG.ZIP", payload);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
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

// --- 4. the phases of a transfer --------------------------------------------

// The moments of one transfer as the caller sees them, in seconds: from the
// start (the Enter, or the exec of the first program) to the first byte of
// the driver on the line, from that byte to the caller's program done, and
// from then to the door's first byte and to its next prompt (door only).
struct Phases {
  double to_first_byte = -1, to_done = -1, to_next_byte = -1, to_prompt = -1;
};

// Starts `argv` in `dir` on `fd` (stdin and stdout), stderr dropped.
pid_t SpawnOn(const std::vector<std::string>& argv, int fd, const std::string& dir) { return Spawn(argv, fd, dir); }

// `first` (sz for a download, rz for an upload) started on one end of a
// socketpair; at its first byte `second` on the other end, to its end.
Phases DirectPhases(const std::vector<std::string>& first, const std::string& first_dir,
                    const std::vector<std::string>& second, const std::string& second_dir) {
  Phases p;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return p;
  const Steady::time_point t0 = Steady::now();
  const pid_t one = SpawnOn(first, pair[0], first_dir);
  close(pair[0]);
  struct pollfd q = {pair[1], POLLIN, 0};
  if (poll(&q, 1, 30000) == 1) {
    const Steady::time_point t1 = Steady::now();
    const pid_t two = SpawnOn(second, pair[1], second_dir);
    int status = 0;
    waitpid(two, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      p.to_first_byte = Seconds(t1 - t0);
      p.to_done = Seconds(Steady::now() - t1);
    }
  }
  close(pair[1]);
  waitpid(one, nullptr, 0);
  return p;
}

// A fixture BBS for one 10 MB transfer through qelmo-xfer, on the real
// clock: the download's file is in the utilities area, the upload's is
// not on the board yet.
struct TransferBbs {
  FixtureBbs bbs;
  explicit TransferBbs(const std::string& payload) {
    bbs.config[11] = "E";
    bbs.config[22] = "D";  // no private uploads
    bbs.protocols =
        "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n"
        "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n";
    SetExitField(bbs.record, ExitField16::kDailyDownloadLimit, 30000);
    SetExitField(bbs.record, ExitField16::kTimeLimit, 2000);
    bbs.drop_lines[11] = "2000";
    bbs.Write();
    bbs.dir().Write("FILES/UTILS/BIG.ZIP", payload);
    bbs.dir().Write("FILES/UTILS/FILES.BBS", "BIG.ZIP      [0] Ten megabytes\r\n");
  }
  bench::DoorLineOptions Options() const {
    bench::DoorLineOptions o;
    o.drive_c = bbs.Root();
    o.working_dir = bbs.BbsDir();
    return o;
  }
};

// The caller's program on the door's line from the driver's first byte
// (`first_text`, which the bench reads), then the door's next prompt.
Phases DoorPhases(bench::DoorLine& door, Steady::time_point enter, const std::string& first_text,
                  const std::vector<std::string>& caller_program, const std::string& caller_dir,
                  const std::string& next_prompt) {
  Phases p;
  if (!door.ReadUntil(first_text)) {
    std::fprintf(stderr, "no first byte of the driver\n");
    return p;
  }
  const Steady::time_point first = door.arrived;
  const pid_t program = SpawnOn(caller_program, door.fd(), caller_dir);
  int status = 0;
  waitpid(program, &status, 0);
  const Steady::time_point done = Steady::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", caller_program[0].c_str(), status);
    return p;
  }
  door.Forget();  // what the driver sent that the caller's program left
  door.MarkNextRead();
  if (!door.ReadUntil(next_prompt)) {
    std::fprintf(stderr, "no \"%s\" after the transfer\n", next_prompt.c_str());
    return p;
  }
  p.to_first_byte = Seconds(first - enter);
  p.to_done = Seconds(done - first);
  p.to_next_byte = Seconds(door.next_read - done);
  p.to_prompt = Seconds(door.arrived - done);
  return p;
}

Phases DownloadPhases(const std::string& payload) {
  TransferBbs t(payload);
  TempDir caller;
  bench::DoorLine door;
  if (!door.Start(t.Options()) || !door.ReadUntil(" Choice ")) return {};
  door.Send("D");
  if (!door.ReadUntil(" Choice ")) return {};
  door.Send("Z");
  for (const char* name : {"BIG\r", "\r"}) {
    if (!door.ReadUntil("Enter Filename #") || !door.ReadUntil("\x1b[12D")) return {};
    door.Send(name);
  }
  if (!door.ReadUntil("Logoff after Download?") || !door.ReadUntil(">")) return {};
  door.Send("N");
  if (!door.ReadUntil("Hit enter to start Download") || !door.ReadUntil(">bort...")) return {};
  const Steady::time_point enter = Steady::now();
  door.Send("\r");
  // sz's first bytes: "rz" CR, then its ZRQINIT header.
  const Phases p = DoorPhases(door, enter, "rz\r", {"rz", "-b"}, caller.path(), " Choice ");
  struct rusage usage {};
  door.Send("R");
  door.WaitExit(&usage);
  if (caller.Read("BIG.ZIP") != payload) {
    std::fprintf(stderr, "door download differs\n");
    return {};
  }
  return p;
}

Phases UploadPhases(const std::string& payload) {
  TransferBbs t(payload);
  TempDir caller;
  caller.Write("BIGUP.ZIP", payload);
  bench::DoorLine door;
  if (!door.Start(t.Options()) || !door.ReadUntil(" Choice ")) return {};
  door.Send("U");
  if (!door.ReadUntil("Choose Your Upload Protocol") || !door.ReadUntil(" Choice ")) return {};
  door.Send("Z");
  if (!door.ReadUntil("Enter Filename #") || !door.ReadUntil("\x1b[12D")) return {};
  door.Send("BIGUP.ZIP\r");
  if (!door.ReadUntil("OK To Upload...") || !door.ReadUntil("Enter Filename #") || !door.ReadUntil("\x1b[12D")) {
    return {};
  }
  door.Send("\r");
  if (!door.ReadUntil("Hit enter to start your Upload...or <") || !door.ReadUntil(">bort...")) return {};
  door.Send("\r");
  // The door waits for the first byte of the caller's protocol (sz's
  // "rz" CR), drops it and starts its driver: the bench sends that byte
  // itself and starts sz once the driver has spoken; sz's own ZRQINIT then
  // has rz send its ZRINIT again.
  if (!door.ReadUntil("Start your transfer now!.......")) return {};
  const Steady::time_point enter = Steady::now();
  door.Send("r");
  // rz's first bytes: its ZRINIT header ("**" ZDLE "B01").
  const Phases p = DoorPhases(door, enter, "**\x18" "B01", {"sz", "-b", "BIGUP.ZIP"}, caller.path(),
                              "Enter Description For");
  door.Send("Bench upload\r");
  door.ReadUntil(" Choice ");
  struct rusage usage {};
  door.Send("R");
  door.WaitExit(&usage);
  const std::string stored = t.bbs.dir().Read("UPLOADS/BIGUP.ZIP");
  if (stored != payload) {
    std::fprintf(stderr, "door upload differs (%zu bytes stored)\n", stored.size());
    return {};
  }
  return p;
}

void TransferPhases(int pairs) {
  const std::string payload = Payload(10u << 20);
  TempDir from, to;
  from.Write("BIG.ZIP", payload);
  Paired down_first, down_done, up_first, up_done, down_total, up_total;
  std::vector<double> down_next, down_prompt, up_next, up_prompt;
  Phases door, direct;
  auto record = [](const Phases& a, const Phases& b, Paired& first, Paired& done, Paired& total,
                   std::vector<double>& next, std::vector<double>& prompt) {
    if (a.to_prompt < 0 || b.to_done < 0) {
      first.Add(-1, -1);
      return;
    }
    first.Add(a.to_first_byte, b.to_first_byte);
    done.Add(a.to_done, b.to_done);
    total.Add(a.to_first_byte + a.to_done, b.to_first_byte + b.to_done);
    next.push_back(a.to_next_byte);
    prompt.push_back(a.to_prompt);
  };
  for (int i = 0; i < pairs; ++i) {
    // Alternating order, as RunPaired does.
    auto one_download = [&] {
      if (i % 2 == 0) {
        door = DownloadPhases(payload);
        direct = DirectPhases({"sz", "-b", "BIG.ZIP"}, from.path(), {"rz", "-b"}, to.path());
      } else {
        direct = DirectPhases({"sz", "-b", "BIG.ZIP"}, from.path(), {"rz", "-b"}, to.path());
        door = DownloadPhases(payload);
      }
      unlink(to.Path("BIG.ZIP").c_str());
      record(door, direct, down_first, down_done, down_total, down_next, down_prompt);
    };
    auto one_upload = [&] {
      if (i % 2 == 0) {
        door = UploadPhases(payload);
        direct = DirectPhases({"rz", "-b"}, to.path(), {"sz", "-b", "BIG.ZIP"}, from.path());
      } else {
        direct = DirectPhases({"rz", "-b"}, to.path(), {"sz", "-b", "BIG.ZIP"}, from.path());
        door = UploadPhases(payload);
      }
      unlink(to.Path("BIG.ZIP").c_str());
      record(door, direct, up_first, up_done, up_total, up_next, up_prompt);
    };
    one_download();
    one_upload();
  }
  // The adapter alone, started straight (no door): its share of the
  // door's time to the first byte.
  setenv("DSZLOG", from.Path("DSZLOG.TXT").c_str(), 1);
  const std::string adapter = bench::ProgramDirectory() + "/qelmo-xfer";
  const Paired adapter_first = RunPaired(
      pairs * 2,
      [&] {
        const Phases p = DirectPhases({adapter, "sz", "-b", "BIG.ZIP"}, from.path(), {"rz", "-b"}, to.path());
        unlink(to.Path("BIG.ZIP").c_str());
        return p.to_first_byte;
      },
      [&] {
        const Phases p = DirectPhases({"sz", "-b", "BIG.ZIP"}, from.path(), {"rz", "-b"}, to.path());
        unlink(to.Path("BIG.ZIP").c_str());
        return p.to_first_byte;
      });
  unsetenv("DSZLOG");
  auto ms = [](const std::vector<double>& v, double q) { return Quantile(v, q) * 1000; };
  PrintRow("10 MB download, Enter to sz's first byte on the line (goal < 3 ms)", "door", "exec of sz", down_first);
  PrintRow("10 MB download without the door, exec of qelmo-xfer sz to sz's first byte", "qelmo-xfer sz",
           "exec of sz", adapter_first);
  PrintRow("10 MB download, that byte to rz done (rz started then)", "door", "sz to rz", down_done);
  PrintRow("10 MB download, Enter to rz done (rz started at the first byte)", "door", "sz to rz", down_total);
  std::printf("10 MB download, rz done to the door's first byte: median %.2f ms (range %.2f-%.2f); to its menu "
              "prompt (goal < 3 ms): median %.2f ms (range %.2f-%.2f)\n",
              ms(down_next, 0.5), ms(down_next, 0), ms(down_next, 1), ms(down_prompt, 0.5), ms(down_prompt, 0),
              ms(down_prompt, 1));
  PrintRow("10 MB upload, the caller's first byte to rz's first byte on the line (goal < 3 ms)", "door",
           "exec of rz", up_first);
  PrintRow("10 MB upload, that byte to sz done (sz started then)", "door", "rz and sz", up_done);
  PrintRow("10 MB upload, the caller's first byte to sz done (sz started at rz's first byte)", "door", "rz and sz",
           up_total);
  std::printf("10 MB upload, sz done to the door's first byte: median %.2f ms (range %.2f-%.2f); to its description "
              "prompt (goal < 3 ms): median %.2f ms (range %.2f-%.2f)\n",
              ms(up_next, 0.5), ms(up_next, 0), ms(up_next, 1), ms(up_prompt, 0.5), ms(up_prompt, 0),
              ms(up_prompt, 1));
}

}  // namespace
}  // namespace qelmo

int main(int argc, char** argv) {
  using namespace qelmo;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (std::getenv("QELMO_BENCH_PHASES_ONLY") == nullptr) {
    CounterUpdate(pairs);
    if (std::getenv("QELMO_BENCH_COUNTER_ONLY") != nullptr) return 0;
  }
  if (std::getenv("QELMO_BENCH_PHASES_ONLY") != nullptr) {
    TransferPhases(pairs);
    return 0;
  }

  // 1, 10 and 20 MB: what the door adds is a fixed cost per run plus a
  // cost per megabyte, told apart by the line through the 1 and 20 MB
  // figures.
  struct Figures {
    Figures(int mb) : megabytes(mb) {}  // NOLINT: {1}, {10}, {20}
    int megabytes;
    Paired door_direct, telnet_plain;
    std::vector<double> to_menu;  // Enter to the menu again, door without telnet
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
    double to_menu = 0;
    CpuTime cpu;
    double plain = -1;
    f.door_direct = RunPaired(
        pairs,
        [&] {
          plain = DoorZmodem(payload, &to_menu, false, &cpu);
          if (plain > 0) f.to_menu.push_back(to_menu);
          if (plain > 0) {
            f.cpu_plain = {std::min(f.cpu_plain.self, cpu.self), std::min(f.cpu_plain.children, cpu.children)};
          }
          return plain;
        },
        [&] { return DirectZmodem(payload); });
    f.telnet_plain = RunPaired(
        pairs,
        [&] {
          const double t = DoorZmodem(payload, &to_menu, /*telnet=*/true, &cpu);
          if (t > 0) {
            f.cpu_telnet = {std::min(f.cpu_telnet.self, cpu.self), std::min(f.cpu_telnet.children, cpu.children)};
          }
          return t;
        },
        [&] { return DoorZmodem(payload, &to_menu, false, &cpu); });
    char what[96];
    std::snprintf(what, sizeof what, "%d MB Zmodem download, Enter to rz done%s", f.megabytes,
                  f.megabytes == 10 ? " (goal < 5%)" : "");
    char note[96];
    std::snprintf(note, sizeof note, "; the door's menu again after %.1f ms (median, test clock x10)",
                  Quantile(f.to_menu, 0.5) * 1000);
    PrintRow(what, "door to rz", "sz to rz", f.door_direct, bench::Unit::kMilliseconds, note);
    std::snprintf(what, sizeof what, "%d MB Zmodem download on a telnet line%s", f.megabytes,
                  f.megabytes == 10 ? " (goal < 5%)" : "");
    PrintRow(what, "door on telnet", "door without telnet", f.telnet_plain);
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
  if (sizes.size() >= 2) {
    const Figures& small = sizes.front();
    const Figures& large = sizes.back();
    const double span = large.megabytes - small.megabytes;
    // The median per-pair differences at the smallest and largest size.
    auto split = [&](const char* what, double small_extra, double large_extra) {
      const double per_mb = (large_extra - small_extra) / span;
      const double fixed = small_extra - per_mb * small.megabytes;
      std::printf("%s: fixed %.1f ms per run, %.2f ms per MB\n", what, fixed * 1000, per_mb * 1000);
    };
    split("the door's cost over sz to rz", small.door_direct.MedianDifference(), large.door_direct.MedianDifference());
    split("the telnet relays' cost over the door", small.telnet_plain.MedianDifference(),
          large.telnet_plain.MedianDifference());
    split("sz to rz itself", small.door_direct.MedianB(), large.door_direct.MedianB());
  }
  TransferPhases(pairs);
  return 0;
}
