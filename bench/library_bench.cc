// File-library figures on this machine, in one run, on the large library of
// the demo (`demo/make_demo.py DIR --large-library 200`: 200 areas of 2,000
// files each, the same names, dates and lines):
//  1. a new-files scan that finds nothing new (every list read, every
//     listed name looked up in its directory), as a ratio to
//     `find AREA... -newermt DATE` over the same 200 directories;
//  2. a keyword search that matches nothing, as a ratio to
//     `grep -i -F -e WORD` over exactly the 200 lists the door reads; and
//     one that matches one line in 1,000, for information;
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
#include "door/library/listings/file_list.h"
#include "door/library/listings/keyword_search.h"
#include "door/library/listings/new_files.h"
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

std::string AreaDir(const std::string& root, int area) {
  char name[16];
  std::snprintf(name, sizeof name, "/AREA%03d", area);
  return root + name;
}

// As the demo's large library: areas x files, AREAnnn/LnnnFFFF.ZIP (empty,
// dated 2019-06-01 except one in 1,000 dated 2024-03-01, whose line holds
// the word "quasar") and a FILES.BBS with one entry per file.
void MakeTree(const std::string& root, int areas, int files) {
  for (int a = 1; a <= areas; ++a) {
    const std::string dir = AreaDir(root, a);
    mkdir(dir.c_str(), 0755);
    std::string list;
    for (int f = 1; f <= files; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "L%03d%04d.ZIP", a % 1000, f % 10000);
      const std::string path = dir + "/" + name;
      WriteFile(path, "");
      const bool special = (a * files + f) % 1000 == 0;
      if (special) {
        SetNoonDate(path, 2024, 3, 1);
      } else {
        SetNoonDate(path, 2019, 6, 1);
      }
      std::string line = name;
      line.resize(13, ' ');
      list += line + "[" + std::to_string(f % 50) + "] Generated " + (special ? "quasar" : "file") + " number " +
              std::to_string(f) + " of area " + std::to_string(a) + "\r\n";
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
      d.areas.area_path.push_back(AreaDir(root, a) + "\\");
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
  std::string dirs;
  std::string lists;
  for (int a = 1; a <= areas; ++a) {
    dirs += " " + AreaDir(tree.path(), a);
    lists += " " + AreaDir(tree.path(), a) + "/FILES.BBS";
  }
  const std::string find = "find" + dirs + " -newermt 2024-04-01 > /dev/null";
  const std::string grep_none = "grep -i -F -e zebra" + lists + " > /dev/null";
  const std::string grep_some = "grep -i -F -e quasar" + lists + " > /dev/null";
  // Warm the caches once for every program.
  Run(find);
  Run(grep_none);

  // Each figure and its reference alternate, best of 3 of each.
  double find_s = 1e9, new_s = 1e9;
  for (int run = 0; run < 3; ++run) {
    find_s = std::min(find_s, Run(find));
    LocalDoor door;
    door.Areas(tree.path(), areas);
    for (const char* k : {"0", "4", "-", "0", "1", "-", "2", "4", "\r"}) door.Key(k);  // after every file
    door.Key("\r", 1000);  // every page of the list
    const auto start = Steady::now();
    try { ListNewFiles(door.d); } catch (const DoorEnded&) { std::printf("%s\n", door.d.console.screen.Text().c_str()); throw; }
    new_s = std::min(new_s, Seconds(Steady::now() - start));
    if (door.d.console.screen.Text().find(".ZIP") != std::string::npos) std::printf("new-files scan found a file\n");
  }
  std::printf("new-files scan, nothing new: %.4f s, find -newermt: %.4f s, ratio %.2f (goal <= 1.2)\n", new_s, find_s,
              new_s / find_s);

  auto search = [&](const char* word, const std::string& grep, const char* what, const char* goal) {
    double grep_s = 1e9, key_s = 1e9;
    for (int run = 0; run < 3; ++run) {
      grep_s = std::min(grep_s, Run(grep));
      LocalDoor door;
      door.Areas(tree.path(), areas);
      for (const char* k = word; *k != '\0'; ++k) door.Key(std::string(1, *k));
      door.Key("\r");
      door.Key("M", 1000);  // every "more" prompt
      door.Key("\r");
      const auto start = Steady::now();
      KeywordSearch(door.d);
      key_s = std::min(key_s, Seconds(Steady::now() - start));
    }
    std::printf("keyword search, %s: %.4f s, grep -i -F over the lists: %.4f s, ratio %.2f%s\n", what, key_s, grep_s,
                key_s / grep_s, goal);
  };
  search("zebra", grep_none, "no match", " (goal <= 1.5)");
  search("quasar", grep_some, "one line in 1,000", "");

  double small_s = 0;
  double big_s = 0;
  const long small_kb = ListingPeakKb(tree.path(), 5000, &small_s);
  const long big_kb = ListingPeakKb(tree.path(), 50000, &big_s);
  std::printf("listing 5,000 lines: %.2f s, peak %ld KB; 50,000 lines: %.2f s, peak %ld KB\n", small_s, small_kb, big_s,
              big_kb);
  return 0;
}
