// File-library figures on this machine, in one run:
//  1. a new-files scan over 200 areas of 2,000 files each (every list read,
//     every listed name looked up in its directory), as a ratio to
//     `find TREE -newermt DATE` over the same tree;
//  2. a keyword search over the same 200 lists, as a ratio to
//     `grep -i -F -r WORD TREE`;
//  3. the listing of one 50,000-line FILES.BBS (every page shown and
//     browsed), with the peak memory of a process that runs it, against one
//     of 5,000 lines: the listing streams the list, so the two agree.
// The door runs in local mode on the console fakes (no link; the sysop's
// screen model is fed), best of 3 runs of each.
// Usage: library_bench [areas] [files_per_area]   (default 200 2000)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/door_config.h"
#include "door/console/door_exit.h"
#include "door/core/colour_set.h"
#include "door/core/door.h"
#include "door/library/file_list.h"
#include "door/library/keyword_search.h"
#include "door/library/new_files.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

void WriteFile(const std::string& path, const std::string& contents) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (!contents.empty() && write(fd, contents.data(), contents.size()) < 0) perror("write");
  close(fd);
}

// areas x files: AREAnnn/Fnnnnnn.ZIP (empty, dated 2019 except one in
// 1,000 dated 2024) and a FILES.BBS with one entry per file; one entry in
// 1,000 holds the word "quasar".
void MakeTree(const std::string& root, int areas, int files) {
  for (int a = 1; a <= areas; ++a) {
    const std::string dir = root + "/AREA" + std::to_string(a);
    mkdir(dir.c_str(), 0755);
    std::string list;
    for (int f = 1; f <= files; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "F%06d.ZIP", (a * 7919 + f) % 1000000);
      const std::string path = dir + "/" + name;
      WriteFile(path, "");
      const bool special = (a * files + f) % 1000 == 0;
      SetNoonDate(path, special ? 2024 : 2019, 6, 1);
      list += std::string(name) + "   [" + std::to_string(f % 50) + "] " +
              (special ? "The quasar viewer, version " : "A description of a file of this area, number ") +
              std::to_string(f) + "\r\n";
    }
    WriteFile(dir + "/FILES.BBS", list);
  }
}

struct LocalDoor {
  ConsoleHarness h{/*local_mode=*/true};
  Door d;
  int64_t next_key_ms = 0;
  LocalDoor() {
    h.Start(600);
    h.clock.limit_ms = 40LL * 24 * 3600 * 1000;
    d.console = std::move(h.console);
    d.console.state.inactivity_limit = 100000;
    d.session.graphics_mode = "1";
    d.colours = MakeColourSet(true);
    d.session.sysop_chat_key = kKeyF10;
    d.session.baud_rate = 2400;
    d.session.daily_k_left = 1000;
    d.session.previous_call_date = "01-01-24";
    d.config.hot_keys = "E";
    d.config.areas_per_line = 3;
  }
  void Key(const std::string& key, int count = 1) {
    for (int i = 0; i < count; ++i) {
      next_key_ms = std::max(next_key_ms, h.clock.NowMs()) + 1000;
      h.terminal.KeyAt(next_key_ms, LocalKey{key, false, 0});
    }
  }
  void Areas(const std::string& root, int areas) {
    for (int a = 1; a <= areas; ++a) {
      d.areas.area_path.push_back(root + "/AREA" + std::to_string(a) + "\\");
      d.areas.area_name.push_back("Area " + std::to_string(a));
    }
    d.areas.area_count = d.areas.listed_area_count = areas;
  }
};

double Run(const std::string& command) {
  const auto start = Steady::now();
  if (std::system(command.c_str()) < 0) return -1;
  return Seconds(Steady::now() - start);
}

template <typename F>
double Best(int runs, F f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

// Peak resident memory (KB) of a child that lists a `lines`-line list.
long ListingPeakKb(const std::string& root, int lines, double* seconds) {
  const std::string dir = root + "/BIG" + std::to_string(lines);
  mkdir(dir.c_str(), 0755);
  std::string list;
  for (int i = 1; i <= lines; ++i) {
    if (i % 10 == 0) {
      list += " A comment line of the sysop's, between groups of files\r\n";
    } else {
      list += "B" + std::to_string(100000 + i) + ".ZIP  A file whose description is long enough to need the "
              "second line of the listing, number " + std::to_string(i) + "\r\n";
    }
  }
  WriteFile(dir + "/FILES.BBS", list);
  list.clear();
  list.shrink_to_fit();
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fd[0]);
    LocalDoor door;
    door.d.areas.area_path = {dir + "\\"};
    door.d.areas.area_name = {"Big"};
    door.d.areas.area_count = door.d.areas.listed_area_count = 1;
    door.Key("\r", lines / 5 + 10);  // more than one key per page
    const auto start = Steady::now();
    try {
      ListArea(door.d, 1);
    } catch (const DoorEnded&) {
      std::printf("listing ended early:\n%s\n", door.d.console.screen.Text().c_str());
      std::fflush(stdout);
      _exit(1);
    }
    double took = Seconds(Steady::now() - start);
    if (door.d.console.screen.Text().find("End of List...") == std::string::npos) took = -1;  // not to the end
    if (write(pipe_fd[1], &took, sizeof took) < 0) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);
  if (read(pipe_fd[0], seconds, sizeof *seconds) != sizeof *seconds) *seconds = -1;
  close(pipe_fd[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace
}  // namespace qelmo

int main(int argc, char** argv) {
  using namespace qelmo;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int areas = argc > 1 ? std::atoi(argv[1]) : 200;
  const int files = argc > 2 ? std::atoi(argv[2]) : 2000;
  TempDir tree;
  const auto made = Steady::now();
  MakeTree(tree.path(), areas, files);
  std::printf("tree: %d areas x %d files (%.1f s to make)\n", areas, files, Seconds(Steady::now() - made));
  // Warm the caches once for every program.
  Run("find " + tree.path() + " -newermt 2024-01-01 > /dev/null");
  Run("grep -i -F -r quasar " + tree.path() + " > /dev/null");

  const double find_s = Best(3, [&] { return Run("find " + tree.path() + " -newermt 2024-01-01 > /dev/null"); });
  int shown = 0;
  const double new_s = Best(3, [&] {
    LocalDoor door;
    door.Areas(tree.path(), areas);
    door.Key("\r");                  // the proposed date, 01-01-24
    door.Key("\r", 1000);            // every page of the list
    const auto start = Steady::now();
    try { ListNewFiles(door.d); } catch (const DoorEnded&) { std::printf("%s\n", door.d.console.screen.Text().c_str()); throw; }
    const double s = Seconds(Steady::now() - start);
    shown = static_cast<int>(door.d.console.screen.Text().size());
    return s;
  });
  std::printf("new-files scan: %.3f s, find -newermt: %.3f s, ratio %.2f\n", new_s, find_s, new_s / find_s);

  const double grep_s = Best(3, [&] { return Run("grep -i -F -r quasar " + tree.path() + " > /dev/null"); });
  const double key_s = Best(3, [&] {
    LocalDoor door;
    door.Areas(tree.path(), areas);
    door.Key("q");
    for (const char* k : {"u", "a", "s", "a", "r", "\r"}) door.Key(k);
    door.Key("M", 1000);  // every "more" prompt
    door.Key("\r");
    const auto start = Steady::now();
    KeywordSearch(door.d);
    return Seconds(Steady::now() - start);
  });
  std::printf("keyword search: %.3f s, grep -i -F -r: %.3f s, ratio %.2f\n", key_s, grep_s, key_s / grep_s);
  (void)shown;

  double small_s = 0;
  double big_s = 0;
  const long small_kb = ListingPeakKb(tree.path(), 5000, &small_s);
  const long big_kb = ListingPeakKb(tree.path(), 50000, &big_s);
  std::printf("listing 5,000 lines: %.2f s, peak %ld KB; 50,000 lines: %.2f s, peak %ld KB\n", small_s, small_kb, big_s,
              big_kb);
  return 0;
}
