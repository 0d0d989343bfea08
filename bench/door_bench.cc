// The door as a caller meets it, on the 200 x 2,000 library of the demo
// (`demo/make_demo.py DIR --large-library 200`), the real door (qelmo-ra)
// on a socketpair with the bench as a lean caller that answers every
// prompt as soon as it arrives. Each figure is paired with its reference
// (bench/paired.h):
//  1. start-up: exec to the first byte on the line and to the menu's
//     prompt, against the exec of a minimal C++ program to its first byte
//     on the same kind of line (bench_minimal_program);
//  2. keyword search (K) for a table of words, from the Enter after the
//     word to "End of Search..." at the caller, every "more" prompt
//     answered at once, against `grep -i -F -e WORD` over exactly the 200
//     lists the door reads, grep's output read by the bench from a
//     socketpair as the door's is (to /dev/null GNU grep stops at the first
//     match); with the lines each found, the pages, the median time from
//     one more prompt to the next, and from the caller's answer to the
//     door's first byte after it;
//  3. peak memory (VmHWM) of a door that has started and run N (nothing
//     new), or K, against grep's peak (ru_maxrss) over the same lists.
// Usage: door_bench [pairs] [areas] [files_per_area]   (default 9 200 2000)
//   QELMO_BENCH_WORDS="ZQXJ,e" searches only those words.
//   QELMO_BENCH_ONLY=startup|search|memory runs only that part.
//   QELMO_BENCH_WRAP="strace -f -tt -T -o FILE" runs each door under that
//   command (for a look at where the time goes, not for figures).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/door_line.h"
#include "bench/library_tree.h"
#include "bench/paired.h"
#include "bench/program_run.h"
#include "common/program_options.h"
#include "door/core/colour_set.h"
#include "tests/support/door/door_harness.h"

namespace qelmo::bench {
namespace {

constexpr const char* kMenuPrompt = " Choice ";
constexpr size_t kSearchLimit = 12;  // what the door's search field takes

struct Library {
  FixtureBbs bbs;
  int areas = 0;
  std::vector<std::string> lists;
};

// The fixture BBS (hot keys on, ANSI caller) with the large library as
// its only areas, under LARGE/ as the demo has it.
void MakeBbs(Library& lib, int areas, int files) {
  lib.areas = areas;
  lib.bbs.config[11] = "E";
  lib.bbs.areas = AreaTable("C:\\LARGE", areas);
  lib.bbs.Write();
  MakeLibrary(lib.bbs.Root() + "/LARGE", areas, files);
  lib.lists = ListPaths(lib.bbs.Root() + "/LARGE", areas);
}

DoorLineOptions Options(const Library& lib) {
  DoorLineOptions o;
  o.drive_c = lib.bbs.Root();
  o.working_dir = lib.bbs.BbsDir();
  return o;
}

// R at the menu; the door's exit code, its resource use in `usage`.
int Leave(DoorLine& door, struct rusage* usage) {
  door.Send("R");
  return door.WaitExit(usage);
}

// --- 1. start-up ---------------------------------------------------------

// The banner's last line; the door then pauses three seconds (55 ticks)
// before the menu.
const std::string kBannerEnd = "Version " + std::string(qelmo::QelmoRelease()) + "\r\n";

void StartUp(const Library& lib, int pairs) {
  std::vector<double> pause_ms, menu_ms;
  double to_menu = -1;
  // One start: exec to the first byte (the returned figure), and to the
  // menu's prompt (`to_menu`); the gap after the banner and the menu's own
  // time from its first byte to its prompt are kept.
  auto door_run = [&] {
    DoorLine door;
    to_menu = -1;
    if (!door.Start(Options(lib)) || !door.WaitReadable()) return -1.0;
    const double first = Seconds(door.arrived - door.started);
    if (!door.ReadUntil(kBannerEnd)) return -1.0;
    const Steady::time_point banner = door.arrived;
    const size_t bytes = door.bytes_read;
    if (!door.ReadUntil(kMenuPrompt)) return -1.0;
    to_menu = Seconds(door.arrived - door.started);
    // The menu's first byte came in the first read after the banner's;
    // when it came in that read, the gap is not seen.
    if (door.bytes_read > bytes && door.first_read_after(bytes) > banner) {
      pause_ms.push_back(Seconds(door.first_read_after(bytes) - banner) * 1000);
      menu_ms.push_back(Seconds(door.arrived - door.first_read_after(bytes)) * 1000);
    }
    struct rusage usage {};
    Leave(door, &usage);
    return first;
  };
  auto minimal = [&] {
    DoorLine program;
    DoorLineOptions o = Options(lib);
    o.program = "bench_minimal_program";
    if (!program.Start(o) || !program.WaitReadable()) return -1.0;
    const double seconds = Seconds(program.arrived - program.started);
    struct rusage usage {};
    program.WaitExit(&usage);
    return seconds;
  };
  door_run();  // the caches warm
  minimal();
  Paired first_byte, menu;
  for (int i = 0; i < pairs; ++i) {
    const Paired one = RunPaired(1, door_run, minimal);
    first_byte.Merge(one);
    if (one.size() == 1 && to_menu > 0) menu.Add(to_menu, one.b[0]);
  }
  PrintRow("start-up, exec to the first byte on the line", "door", "minimal C++ program", first_byte);
  char note[200];
  std::snprintf(note, sizeof note,
                "; of it the banner's pause (its last byte to the menu's first) median %.1f ms, the menu's first "
                "byte to its prompt median %.2f ms",
                Quantile(pause_ms, 0.5), Quantile(menu_ms, 0.5));
  PrintRow("start-up, exec to the menu's prompt at the caller", "door", "minimal C++ program", menu,
           Unit::kMilliseconds, note);
}

// --- 2. keyword search -----------------------------------------------------

struct SearchRun {
  double seconds = -1;
  size_t lines = 0;  // matching lines shown
  size_t pages = 0;  // more prompts
  double page_ms = 0;    // median time from one more prompt to the next
  double answer_ms = 0;  // median time from an answer to the door's next byte
  size_t bytes = 0;
};

// One K for `word` on a door waiting at its menu; back at the menu after.
SearchRun Search(DoorLine& door, const Library& lib, const std::string& word) {
  SearchRun r;
  static const std::string more = "uit " + MakeColourSet(true).bright_magenta + ">";
  door.Send("K");
  if (!door.ReadUntil("Enter String to Search For >") || !door.ReadUntil("\x1b[12D")) return r;
  const std::string kept = word.substr(0, kSearchLimit);
  door.Send(word);
  if (!door.ReadUntil(kept)) return r;  // the echo of what the field took
  door.prompt_times.clear();
  door.answer_delays.clear();
  const size_t lines_before = door.line_ends;
  const size_t bytes_before = door.bytes_read;
  const Steady::time_point start = Steady::now();
  door.Send("\r");
  if (!door.ReadUntil("End of Search...", {{more, "M"}}, 120000)) return r;
  r.seconds = Seconds(door.arrived - start);
  // Each shown line ends in CR LF, as does each area's name and the
  // answer's own line end.
  r.lines = door.line_ends - lines_before - static_cast<size_t>(lib.areas) - 1;
  r.bytes = door.bytes_read - bytes_before;
  r.pages = door.prompt_times.size();
  std::vector<double> gaps;
  for (size_t i = 1; i < door.prompt_times.size(); ++i) {
    gaps.push_back(Seconds(door.prompt_times[i] - door.prompt_times[i - 1]) * 1000);
  }
  r.page_ms = Quantile(gaps, 0.5);
  r.answer_ms = Quantile(door.answer_delays, 0.5) * 1000;
  if (!door.ReadUntil("Hit Enter To Continue...")) r.seconds = -1;
  door.Send("\r");
  if (!door.ReadUntil(kMenuPrompt)) r.seconds = -1;
  return r;
}

std::vector<std::string> GrepArgs(const Library& lib, const std::string& word) {
  std::vector<std::string> argv = {"grep", "-i", "-F", "-e", word};
  argv.insert(argv.end(), lib.lists.begin(), lib.lists.end());
  return argv;
}

// The door's more prompt, as the keyword search prints it, and what its
// answer prints after it.
std::string MorePrompt() {
  const ColourSet k = MakeColourSet(true);
  return k.bright_magenta + "<" + k.bright_cyan + "M" + k.bright_magenta + ">" + k.bright_cyan + "ore " +
         k.bright_magenta + "<" + k.bright_cyan + "Q" + k.bright_magenta + ">" + k.bright_cyan + "uit " +
         k.bright_magenta + ">";
}
constexpr int kPageLines = 23;  // the door's counter passes 23: a prompt

// The paged reference (bench_paged_grep): grep's lines sent on a line of
// their own in pages of 23, each page ending in the door's more prompt,
// the same caller answering each as it arrives. From the caller's Enter to
// "End of Search..."; `pages` gets the prompts answered.
double PagedGrep(const Library& lib, const std::vector<std::string>& grep, size_t* pages) {
  static const std::string more = "uit " + MakeColourSet(true).bright_magenta + ">";
  DoorLine pager;
  DoorLineOptions o = Options(lib);
  o.program = "bench_paged_grep";
  o.arguments = {MorePrompt(), std::string(15, '\b'), std::to_string(kPageLines), "End of Search..."};
  o.arguments.insert(o.arguments.end(), grep.begin(), grep.end());
  if (!pager.Start(o) || !pager.ReadUntil("\f")) return -1;
  pager.prompt_times.clear();
  const Steady::time_point start = Steady::now();
  pager.Send("\r");
  if (!pager.ReadUntil("End of Search...", {{more, "M"}}, 120000)) return -1;
  const double seconds = Seconds(pager.arrived - start);
  *pages = pager.prompt_times.size();
  struct rusage usage {};
  return pager.WaitExit(&usage) == 0 ? seconds : -1;
}

void Searches(const Library& lib, int pairs) {
  // Rare letters, common letters (every line, no line), mixed case, one
  // line in 1,000, and one longer than 16 bytes (the door's field keeps 12;
  // grep is given the same 12).
  std::vector<std::string> words = {"ZQXJ", "zebra", "e", "the", "ThE", "quasar", "ZEBRAQUASARFOXTROT"};
  if (const char* only = std::getenv("QELMO_BENCH_WORDS")) {
    words.clear();
    std::string list = only;
    for (size_t at = 0; at <= list.size();) {
      const size_t comma = std::min(list.find(',', at), list.size());
      if (comma > at) words.push_back(list.substr(at, comma - at));
      at = comma + 1;
    }
  }
  DoorLine door;
  if (!door.Start(Options(lib)) || !door.ReadUntil(kMenuPrompt)) {
    std::printf("the door did not start\n");
    return;
  }
  for (const std::string& word : words) {
    const std::string searched = word.substr(0, kSearchLimit);
    const std::vector<std::string> grep = GrepArgs(lib, searched);
    SearchRun last;
    std::vector<double> pages_ms, answers_ms;
    ProgramRun grep_run;
    Search(door, lib, word);  // the caches warm
    RunProgram(grep);
    const Paired p = RunPaired(
        pairs,
        [&] {
          last = Search(door, lib, word);
          pages_ms.push_back(last.page_ms);
          answers_ms.push_back(last.answer_ms);
          return last.seconds;
        },
        [&] {
          grep_run = RunProgram(grep);
          return grep_run.exit_code <= 1 ? grep_run.seconds : -1;
        });
    const std::string what = "K \"" + word + "\"" + (searched != word ? " (searched: \"" + searched + "\")" : "") +
                             ", 200 x 2,000 lines, through the door";
    char note[240];
    std::snprintf(note, sizeof note,
                  "; lines found: door %zu, grep %zu; %zu more prompts, median %.2f ms from one to the next, "
                  "%.3f ms from the answer to the door's next byte; %.0f KB to the caller, grep %.0f KB",
                  last.lines, grep_run.lines, last.pages, Quantile(pages_ms, 0.5), Quantile(answers_ms, 0.5),
                  static_cast<double>(last.bytes) / 1024, static_cast<double>(grep_run.bytes) / 1024);
    PrintRow(what.c_str(), "door", "grep -i -F", p, Unit::kMilliseconds, note);
    // The same search against grep paged as the door pages: the round trip
    // of every more prompt counted on both sides.
    size_t paged_pages = 0;
    PagedGrep(lib, grep, &paged_pages);  // warm
    const Paired paged = RunPaired(
        pairs, [&] { return Search(door, lib, word).seconds; },
        [&] { return PagedGrep(lib, grep, &paged_pages); });
    std::snprintf(note, sizeof note, "; %zu more prompts answered, the door %zu", paged_pages, last.pages);
    const std::string paged_what = "K \"" + word + "\", against grep paged in 23 lines on the same line";
    PrintRow(paged_what.c_str(), "door", "grep paged", paged, Unit::kMilliseconds, note);
  }
  struct rusage usage {};
  Leave(door, &usage);
}

// --- 3. memory -------------------------------------------------------------

// A fresh door's peak memory (KB) after start-up and `run` (at the menu
// again); `at_menu` gets its peak before `run`.
template <typename F>
double DoorPeakKb(const Library& lib, F run, double* at_menu = nullptr) {
  DoorLine door;
  if (!door.Start(Options(lib)) || !door.ReadUntil(kMenuPrompt)) return -1;
  if (at_menu != nullptr) *at_menu = static_cast<double>(PeakRssKb(door.pid()));
  if (!run(door)) return -1;
  const double peak = static_cast<double>(PeakRssKb(door.pid()));
  struct rusage usage {};
  Leave(door, &usage);
  return peak;
}

bool NewFiles(DoorLine& door) {
  door.Send("N");
  if (!door.ReadUntil("Check For New Files From [") || !door.ReadUntil("\x1b[8D")) return false;
  door.Send("\r");  // the caller's last call: nothing is newer
  // Every page's browser prompt, and the last one after "End Of List".
  return door.ReadUntil(kMenuPrompt, {{"C/R", "\r"}}, 120000);
}

void Memory(const Library& lib, int pairs) {
  const std::vector<std::string> grep_none = GrepArgs(lib, "ZQXJ");
  const std::vector<std::string> grep_all = GrepArgs(lib, "e");
  auto grep_kb = [](const std::vector<std::string>& argv) {
    const ProgramRun r = RunProgram(argv, Output::kRead, "", Start::kFork);
    return static_cast<double>(r.peak_kb);
  };
  double menu_kb = 0;
  const Paired menu = RunPaired(
      pairs, [&] { return DoorPeakKb(lib, [](DoorLine&) { return true; }, &menu_kb); },
      [&] { return grep_kb(grep_none); });
  const Paired n = RunPaired(pairs, [&] { return DoorPeakKb(lib, NewFiles); }, [&] { return grep_kb(grep_none); });
  const Paired k_none = RunPaired(
      pairs, [&] { return DoorPeakKb(lib, [&](DoorLine& d) { return Search(d, lib, "ZQXJ").seconds > 0; }); },
      [&] { return grep_kb(grep_none); });
  const Paired k_all = RunPaired(
      pairs, [&] { return DoorPeakKb(lib, [&](DoorLine& d) { return Search(d, lib, "e").seconds > 0; }); },
      [&] { return grep_kb(grep_all); });
  PrintRow("peak memory, door started, at its menu", "door", "grep -i -F ZQXJ over the lists", menu,
           Unit::kMegabytes);
  PrintRow("peak memory, door after N (nothing new), 200 x 2,000", "door", "grep -i -F ZQXJ over the lists", n,
           Unit::kMegabytes);
  PrintRow("peak memory, door after K \"ZQXJ\" (no match)", "door", "grep -i -F ZQXJ", k_none, Unit::kMegabytes);
  PrintRow("peak memory, door after K \"e\" (every line)", "door", "grep -i -F e", k_all, Unit::kMegabytes);
}

}  // namespace
}  // namespace qelmo::bench

int main(int argc, char** argv) {
  using namespace qelmo::bench;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int areas = argc > 2 ? std::atoi(argv[2]) : 200;
  const int files = argc > 3 ? std::atoi(argv[3]) : 2000;
  const std::string only = std::getenv("QELMO_BENCH_ONLY") != nullptr ? std::getenv("QELMO_BENCH_ONLY") : "";
  Library lib;
  const Steady::time_point made = Steady::now();
  MakeBbs(lib, areas, files);
  std::printf("library: %d areas x %d files (%.1f s to make); %d pairs a figure\n", areas, files,
              Seconds(Steady::now() - made), pairs);
  if (only.empty() || only == "startup") StartUp(lib, pairs * 2);
  if (only.empty() || only == "search") Searches(lib, pairs);
  if (only.empty() || only == "memory") Memory(lib, std::max(3, pairs / 3));
  return 0;
}
