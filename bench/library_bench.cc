// File-library figures on this machine, in one run, on the large library of
// the demo (`demo/make_demo.py DIR --large-library 200`: 200 areas of 2,000
// files each, the same names, dates and lines), in process: the door's
// functions on the console fakes in local mode (no link; the sysop's screen
// model is fed). Every figure is paired with its reference (bench/paired.h):
//  1. a new-files scan that finds nothing new (every list read, every
//     listed name looked up in its directory), against
//     `find AREA... -newermt DATE` over the same 200 directories;
//  2. a keyword search for words that match nothing (ZQXJ, zebra) and for
//     one that matches one line in 1,000 (quasar), against
//     `grep -i -F -e WORD` over exactly the 200 lists the door reads, its
//     output read by the bench (to /dev/null GNU grep stops at the first
//     match); door_bench measures the same through the door on a line;
//  3. the listing of one 50,000-line FILES.BBS (every page shown and
//     browsed), time and peak memory of a process that runs it, against
//     one of 5,000 lines: the listing streams the list, so the memory
//     agrees.
// Usage: library_bench [pairs] [areas] [files_per_area]   (default 7 200 2000)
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
#include <vector>

#include "bench/library_tree.h"
#include "bench/paired.h"
#include "bench/program_run.h"
#include "common/door_config.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/core/colour_set.h"
#include "door/core/door.h"
#include "door/library/listings/file_list.h"
#include "door/library/listings/keyword_search.h"
#include "door/library/listings/new_files.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

using bench::AreaDir;
using bench::Paired;
using bench::RunPaired;
using bench::Seconds;
using bench::Steady;
using bench::WriteFile;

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
    d.session.colours = MakeColourSet(true);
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
    for (int a = 1; a <= areas; ++a) d.library.areas.accessible.push_back(Area{AreaDir(root, a) + "\\", "Area " + std::to_string(a)});
  }
};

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
    door.d.library.areas.accessible = {Area{dir + "\\", "Big"}};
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
  using bench::PrintRow;
  using bench::ProgramRun;
  using bench::RunProgram;
  using bench::Unit;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int areas = argc > 2 ? std::atoi(argv[2]) : 200;
  const int files = argc > 3 ? std::atoi(argv[3]) : 2000;
  TempDir tree;
  const auto made = Steady::now();
  bench::MakeLibrary(tree.path(), areas, files);
  std::printf("tree: %d areas x %d files (%.1f s to make); %d pairs a figure\n", areas, files,
              Seconds(Steady::now() - made), pairs);
  std::vector<std::string> find = {"find"};
  for (int a = 1; a <= areas; ++a) find.push_back(AreaDir(tree.path(), a));
  find.insert(find.end(), {"-newermt", "2024-04-01"});
  const std::vector<std::string> lists = bench::ListPaths(tree.path(), areas);
  auto reference = [](const std::vector<std::string>& argv) {
    const ProgramRun r = RunProgram(argv);
    return r.exit_code <= 1 ? r.seconds : -1;
  };
  reference(find);  // the caches warm

  auto new_files = [&] {
    LocalDoor door;
    door.Areas(tree.path(), areas);
    for (const char* k : {"0", "4", "-", "0", "1", "-", "2", "4", "\r"}) door.Key(k);  // after every file
    door.Key("\r", 1000);  // every page of the list
    const auto start = Steady::now();
    ListNewFiles(door.d);
    const double seconds = Seconds(Steady::now() - start);
    if (door.d.console.screen.Text().find(".ZIP") != std::string::npos) std::printf("new-files scan found a file\n");
    return seconds;
  };
  new_files();
  PrintRow("new-files scan, nothing new (goal <= 1.2x)", "door", "find -newermt", RunPaired(pairs, new_files, [&] {
             return reference(find);
           }));

  auto search = [&](const char* word, const char* what) {
    std::vector<std::string> grep = {"grep", "-i", "-F", "-e", word};
    grep.insert(grep.end(), lists.begin(), lists.end());
    auto key_search = [&] {
      LocalDoor door;
      door.Areas(tree.path(), areas);
      for (const char* k = word; *k != '\0'; ++k) door.Key(std::string(1, *k));
      door.Key("\r");
      door.Key("M", 1000);  // every "more" prompt
      door.Key("\r");
      const auto start = Steady::now();
      KeywordSearch(door.d.console, door.d.session.colours, door.d.library.areas.accessible);
      return Seconds(Steady::now() - start);
    };
    key_search();
    reference(grep);
    PrintRow(what, "door", "grep -i -F over the lists", RunPaired(pairs, key_search, [&] { return reference(grep); }));
  };
  search("ZQXJ", "keyword search in process, \"ZQXJ\", no match (goal <= 1.5x)");
  search("zebra", "keyword search in process, \"zebra\", no match (goal <= 1.5x)");
  search("quasar", "keyword search in process, \"quasar\", one line in 1,000");

  // The 5,000-line listing is the reference of the 50,000-line one.
  std::vector<double> big_kb, small_kb;
  auto listing = [&](int lines, std::vector<double>* peaks) {
    double seconds = 0;
    const long kb = ListingPeakKb(tree.path(), lines, &seconds);
    peaks->push_back(static_cast<double>(kb));
    return kb > 0 ? seconds : -1;
  };
  const Paired times = RunPaired(
      std::max(3, pairs / 2), [&] { return listing(50000, &big_kb); }, [&] { return listing(5000, &small_kb); });
  PrintRow("listing of a 50,000-line FILES.BBS, every page", "50,000 lines", "5,000 lines", times);
  Paired peaks;
  for (size_t i = 0; i < big_kb.size() && i < small_kb.size(); ++i) peaks.Add(big_kb[i], small_kb[i]);
  PrintRow("peak memory of the listing process (goal: the same)", "50,000 lines", "5,000 lines", peaks,
           Unit::kMegabytes);
  return 0;
}
