// How evenly the shared-file lock serves nodes that all rewrite one file in
// a series (as nodes raising FILES.BBS counters do): `writers` processes
// each run `rounds` read-modify-write rewrites of a counter through
// RewriteSharedFile, one after the other without pause. For each rewrite it
// takes the wait from asking for the lock to holding it, in milliseconds
// and in turns (the rewrites other nodes made meanwhile, from the counter:
// read just before asking, and again under the lock). It prints the whole
// run's time, the longest and the 99th-percentile wait, the longest wait in
// turns, and the rewrites that failed (33 after the lock's 30 s limit).
// Run it beside busy loops on the same cores to see the lock under load,
// e.g. `taskset -c 0,1` for it and for four `while :; do :; done` loops.
// Usage: shared_lock_bench [writers] [rounds]   (default 8 200)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/shared_file.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using Steady = std::chrono::steady_clock;

struct Wait {
  double ms = 0;
  long long turns = 0;
  int failed = 0;
};

long long ReadCounter(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text).ok() || text.empty()) return -1;
  return std::atoll(text.c_str());
}

// One writer's series; its waits go to `out`, one binary record each.
int RunWriter(const std::string& path, int rounds, const std::string& out) {
  std::vector<Wait> waits;
  for (int round = 0; round < rounds; ++round) {
    Wait w;
    const long long seen = ReadCounter(path);
    const auto asked = Steady::now();
    const Status rc = RewriteSharedFile(path, [&](const std::string& old, std::string* updated) {
      w.ms = std::chrono::duration<double, std::milli>(Steady::now() - asked).count();
      const long long now = std::atoll(old.c_str());
      w.turns = seen < 0 ? 0 : std::max(0LL, now - seen);
      *updated = std::to_string(now + 1);
      return true;
    });
    w.failed = rc.ok() ? 0 : 1;
    waits.push_back(w);
  }
  FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) return 1;
  std::fwrite(waits.data(), sizeof(Wait), waits.size(), f);
  std::fclose(f);
  return 0;
}

int Main(int argc, char** argv) {
  const int writers = argc > 1 ? std::atoi(argv[1]) : 8;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  if (writers < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: shared_lock_bench [writers] [rounds]\n");
    return 2;
  }
  TempDir dir;
  const std::string path = dir.Path("counter");
  if (!ReplaceFileContents(path, "0").ok()) return 1;
  const auto start = Steady::now();
  std::vector<pid_t> children;
  for (int i = 0; i < writers; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(RunWriter(path, rounds, dir.Path("waits." + std::to_string(i))));
    if (pid < 0) return 1;
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();

  std::vector<Wait> all;
  for (int i = 0; i < writers; ++i) {
    FILE* f = std::fopen(dir.Path("waits." + std::to_string(i)).c_str(), "rb");
    if (f == nullptr) continue;
    Wait w;
    while (std::fread(&w, sizeof w, 1, f) == 1) all.push_back(w);
    std::fclose(f);
  }
  if (all.empty()) return 1;
  std::vector<double> ms;
  long long longest_turns = 0;
  int failed = 0;
  for (const Wait& w : all) {
    ms.push_back(w.ms);
    longest_turns = std::max(longest_turns, w.turns);
    failed += w.failed;
  }
  std::sort(ms.begin(), ms.end());
  const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  std::printf("%d writers x %d rewrites: %.2f s, counter %lld of %d; wait longest %.1f ms, 99th percentile %.1f ms, "
              "longest %lld turns; failed %d\n",
              writers, rounds, seconds, ReadCounter(path), writers * rounds, ms.back(), p99, longest_turns, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qelmo

int main(int argc, char** argv) { return qelmo::Main(argc, argv); }
