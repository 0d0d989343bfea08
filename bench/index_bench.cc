// Content-index figures on this machine, each command run alternately with
// its reference, several pairs; reported: the median of the per-pair
// ratios (reference time / our time: above 1 is faster than the
// reference), their spread, and the best time of each.
//  1. hashing one 100 MB file: FileHasher against `sha256sum FILE`
//     (the goal: at least 90 % of sha256sum's rate, a ratio of 0.9);
//  2. building the whole index of the demo's large library
//     (`demo/make_demo.py DIR --large-library 200`: 200 areas of 2,000
//     empty files) from nothing with the built qelmo-index, against
//     `find DIRS -type f ! -name FILES.BBS -print0 | xargs -0 sha256sum`
//     over the same files (the goal: no slower, a ratio of at least 1);
//     the same for a library of 1,000 files of 256 KB in 10 areas, where
//     the bytes dominate; and, for information, a refresh that finds
//     nothing changed;
//  3. index lookups in the large library's index (the goal: under 1 ms):
//     a digest the board does not hold, one held once, and the empty
//     file's, which every one of the 400,000 files has (the first that is
//     still there answers);
//  4. an upload compared with the large board as the door compares each
//     checked upload (upload_duplicates.h: the database opened, the file
//     hashed, looked up and recorded), for information: a new 1 MB file
//     (its row dropped again after each run) and a renamed copy of a file
//     of the board.
// Files are read from the page cache (each command runs once first).
// Usage: index_bench [pairs]   (default 7)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "door/core/door.h"
#include "door/library/catalogue/content_index.h"
#include "door/library/uploads/upload_duplicates.h"
#include "platform/file_digest.h"
#include "platform/sqlite_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

double Time(const std::function<void()>& f) {
  const auto start = Steady::now();
  f();
  return Seconds(Steady::now() - start);
}

// Runs a shell command line (the references, and our program with its
// environment), failing loudly.
void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

struct Pairs {
  std::vector<double> ours, reference;
};

// Alternates the two, `pairs` times, after one run of each to warm the
// caches.
Pairs Alternate(int pairs, const std::function<void()>& ours, const std::function<void()>& reference) {
  ours();
  reference();
  Pairs p;
  for (int i = 0; i < pairs; ++i) {
    p.ours.push_back(Time(ours));
    p.reference.push_back(Time(reference));
  }
  return p;
}

void Report(const char* what, const Pairs& p, const char* goal) {
  std::vector<double> ratios;
  for (size_t i = 0; i < p.ours.size(); ++i) ratios.push_back(p.reference[i] / p.ours[i]);
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2];
  std::printf("%-44s ratio %.2f (%.2f-%.2f over %zu pairs), best %.3f s vs %.3f s  [%s]\n", what, median,
              ratios.front(), ratios.back(), ratios.size(), *std::min_element(p.ours.begin(), p.ours.end()),
              *std::min_element(p.reference.begin(), p.reference.end()), goal);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
  close(fd);
}

// A board in `root` (drive C:) whose door directory BBS/ lists `areas`.
void WriteBoard(const std::string& root, const std::vector<std::string>& areas) {
  mkdir((root + "/BBS").c_str(), 0755);
  mkdir((root + "/UPLOADS").c_str(), 0755);
  std::string cnf = "C:\\BBS\r\nBench\r\nC:\\UPLOADS\r\n";
  for (int line = 4; line <= 25; ++line) cnf += "\r\n";
  WriteBytes(root + "/BBS/Qelmo.cnf", cnf);
  std::string table;
  for (const std::string& area : areas) table += "\"C:\\" + area + "\",\"" + area + "\",10,\"XX\",\"N\"\r\n";
  WriteBytes(root + "/BBS/flsearch.qx", table);
}

struct Board {
  std::string root;
  std::string find_dirs;  // the directories qelmo-index reads, for find
};

Pairs BuildPairs(int pairs, const Board& board) {
  const std::string program = std::string(QELMO_BIN_DIR) + "/qelmo-index";
  const std::string ours = "cd " + Quote(board.root + "/BBS") + " && rm -f qelmo.db qelmo.db-wal qelmo.db-shm && " +
                           "QELMO_DRIVE_C=" + Quote(board.root) + " QELMO_DATABASE= " + Quote(program) +
                           " --quiet > /dev/null";
  const std::string reference =
      "find" + board.find_dirs + " -type f ! -name FILES.BBS -print0 | xargs -0 sha256sum > /dev/null";
  return Alternate(pairs, [&] { Shell(ours); }, [&] { Shell(reference); });
}

}  // namespace
}  // namespace qelmo

int main(int argc, char** argv) {
  using namespace qelmo;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TempDir scratch;

  // 1. One 100 MB file.
  {
    const std::string file = scratch.Path("hundred.bin");
    WriteBytes(file, Payload(100 * 1000 * 1000, 7));
    FileHasher hasher;
    const Pairs p = Alternate(
        pairs,
        [&] {
          if (!hasher.Hash(file).ok()) std::exit(1);
        },
        [&] { Shell("sha256sum " + Quote(file) + " > /dev/null"); });
    Report("hash a 100 MB file vs sha256sum", p, "goal >= 0.90");
    unlink(file.c_str());
  }

  // 2. The large library, from the demo's builder.
  Board large{scratch.Path("large"), ""};
  const auto made = Steady::now();
  Shell("python3 " + Quote(std::string(QELMO_SOURCE_DIR) + "/demo/make_demo.py") + " " + Quote(large.root) +
        " --large-library 200 --no-index");
  std::printf("large library made in %.1f s\n", Seconds(Steady::now() - made));
  for (int a = 1; a <= 200; ++a) {
    char dir[32];
    std::snprintf(dir, sizeof dir, "/LARGE/AREA%03d", a);
    large.find_dirs += " " + Quote(large.root + dir);
  }
  large.find_dirs += " " + Quote(large.root + "/UPLOADS");
  Report("build the index of 200 x 2,000 empty files", BuildPairs(pairs, large), "goal >= 1");

  Board sized{scratch.Path("sized"), ""};
  {
    std::vector<std::string> areas;
    mkdir(sized.root.c_str(), 0755);
    for (int a = 1; a <= 10; ++a) {
      const std::string area = "AREA" + std::to_string(a);
      areas.push_back(area);
      mkdir((sized.root + "/" + area).c_str(), 0755);
      for (int f = 1; f <= 100; ++f) {
        WriteBytes(sized.root + "/" + area + "/F" + std::to_string(f) + ".ZIP", Payload(256 * 1024, a * 1000 + f));
      }
      sized.find_dirs += " " + Quote(sized.root + "/" + area);
    }
    WriteBoard(sized.root, areas);
    sized.find_dirs += " " + Quote(sized.root + "/UPLOADS");
  }
  Report("build the index of 1,000 files of 256 KB", BuildPairs(pairs, sized), "goal >= 1");

  // The large library's index, kept for the refresh and the lookups.
  const std::string program = std::string(QELMO_BIN_DIR) + "/qelmo-index";
  const std::string refresh = "cd " + Quote(large.root + "/BBS") + " && QELMO_DRIVE_C=" + Quote(large.root) +
                              " QELMO_DATABASE= " + Quote(program) + " --quiet > /dev/null";
  Shell(refresh);
  const Pairs unchanged = Alternate(pairs, [&] { Shell(refresh); },
                                    [&] { Shell("find" + large.find_dirs + " -type f ! -name FILES.BBS > /dev/null"); });
  Report("refresh, nothing changed, vs find alone", unchanged, "information");

  // 3. Lookups.
  const std::string once = large.root + "/LARGE/AREA100/ONCE.ZIP";
  WriteBytes(once, "held once on the whole board");
  Shell(refresh);
  const SchemaModule modules[] = {kContentIndexSchema};
  Result<SqliteDb> db = OpenDatabase(large.root + "/BBS/qelmo.db", {}, modules);
  if (!db.ok()) {
    std::fprintf(stderr, "%s\n", db.status().ToString().c_str());
    return 1;
  }
  FileHasher hasher;
  struct Lookup {
    const char* what;
    Sha256Digest digest;
    bool found;
  };
  const Lookup lookups[] = {
      {"lookup: not on the board", hasher.Digest("on no board at all"), false},
      {"lookup: held once", hasher.Digest("held once on the whole board"), true},
      {"lookup: held by all 400,000 files", hasher.Digest(""), true},
  };
  for (const Lookup& lookup : lookups) {
    constexpr int kTimes = 2000;
    std::vector<double> each;
    for (int i = 0; i < kTimes; ++i) {
      const double took = Time([&] {
        Result<std::optional<IndexedFile>> copy = FindCopy(*db, hasher, lookup.digest);
        if (!copy.ok() || copy->has_value() != lookup.found) std::exit(1);
      });
      each.push_back(took);
    }
    std::sort(each.begin(), each.end());
    std::printf("%-44s median %.1f us, 99th %.1f us, worst %.1f us over %d  [goal < 1000 us]\n", lookup.what,
                each[each.size() / 2] * 1e6, each[each.size() * 99 / 100] * 1e6, each.back() * 1e6, kTimes);
  }

  // 4. Uploads compared as the door compares them.
  Door d;
  d.config.upload_path = large.root + "/UPLOADS/";
  for (int a = 1; a <= 200; ++a) {
    char dir[32];
    std::snprintf(dir, sizeof dir, "/LARGE/AREA%03d/", a);
    d.library.areas.all_paths.push_back(large.root + dir);
  }
  setenv("QELMO_DATABASE", (large.root + "/BBS/qelmo.db").c_str(), 1);
  WriteBytes(large.root + "/UPLOADS/NEW.ZIP", Payload(1 << 20, 11));
  WriteBytes(large.root + "/UPLOADS/COPY.ZIP", "held once on the whole board");
  struct Upload {
    const char* what;
    const char* name;
    BoardMatch match;
  };
  const Upload uploads[] = {
      {"upload compared: a new 1 MB file", "NEW.ZIP", BoardMatch::kNew},
      {"upload compared: a renamed copy", "COPY.ZIP", BoardMatch::kCopy},
  };
  for (const Upload& upload : uploads) {
    constexpr int kTimes = 500;
    std::vector<double> each;
    for (int i = 0; i < kTimes; ++i) {
      const double took = Time([&] {
        Result<SqliteDb> opened = OpenUploadDatabase(d.config);
        if (!opened.ok() || CompareWithBoard(*opened, d.config.upload_path, d.library.areas, upload.name).match != upload.match) std::exit(1);
      });
      each.push_back(took);
      if (upload.match == BoardMatch::kNew) {
        Result<SqliteDb> opened = OpenUploadDatabase(d.config);
        if (!opened.ok() || !ForgetUpload(*opened, d.config.upload_path, upload.name).ok()) std::exit(1);
      }
    }
    std::sort(each.begin(), each.end());
    std::printf("%-44s median %.2f ms, 99th %.2f ms, worst %.2f ms over %d  [information]\n", upload.what,
                each[each.size() / 2] * 1e3, each[each.size() * 99 / 100] * 1e3, each.back() * 1e3, kTimes);
  }
  return 0;
}
