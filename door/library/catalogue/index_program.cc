/*
 * Turns a command line into one refresh of a board's content index, and its outcome into an exit
 * code. ParseIndexArguments fills the options or settles the matter itself; RunIndexProgram then
 * reads the configuration, the area table and the database in that order, giving up at the first
 * that fails. The directories worked out from them go to BuildContentIndex, which reports back
 * through ProgressLine while it runs. Problems from resolving the areas and from the build end up
 * in one list, and that list decides between exit codes 0 and 3.
 */
#include "door/library/catalogue/index_program.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <thread>

#include "common/area_table.h"
#include "common/door_config.h"
#include "common/program_options.h"
#include "common/terminal_text.h"
#include "common/text_util.h"
#include "door/core/door_database.h"
#include "door/library/catalogue/content_index.h"
#include "door/library/catalogue/index_build.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/host_fs.h"
#include "platform/shared_file.h"
#include "platform/sqlite_db.h"

namespace qelmo {
namespace {

constexpr char kHelp[] = R"(Builds or refreshes the content index of the whole board: the SHA-256 of
every file of every area in flsearch.qx (whatever its access) and of the
upload directory, kept in the door's database, so that the door can tell an
upload whose contents are already on the board. A file whose size, times or
inode changed since it was hashed is hashed again; the rows of files that
are gone, and of directories no longer on the board, are dropped. Run it in
the door's directory, as the door runs; run it again whenever files were
added by hand (from cron, say). It may run while callers are on.

Options:
  --database FILE  the database (a DOS or host path); default: the value of
                   QELMO_DATABASE, else qelmo.db in the BBS path (line 1)
  --jobs N         files hashed at once (default: the processors, at most 4)
  --rehash         hash every file again, trusting no earlier row
  --no-prune       keep the rows of directories that are not in this
                   configuration's areas (another node's areas, say)
  --quiet          no progress line
  -h, --help       this text
  -V, --version    the program's version

Environment:
  QELMO_DATABASE   the door's database, when --database is not given
  QELMO_DRIVE_X    host directory of DOS drive X:

Exit codes:
  0  every area read and indexed
  1  nothing done: the configuration, flsearch.qx or the database could not
     be used (the reason is on stderr)
  2  a usage error
  3  indexed, but some files or areas could not be read (listed on stderr)

See qelmo-index(1).
)";

constexpr ProgramText kProgram = {"qelmo-index", "qelmo-index [OPTIONS] [CONFIG-FILE]", kHelp};

// Units step at powers of 1024, and KB is the smallest, so 0 gives "0.0 KB", 1536 gives "1.5 KB"
// and 3 * 1024 * 1024 gives "3.0 MB".
std::string Bytes(int64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
  } else if (bytes < int64_t{1024} * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  }
  return text;
}

// The result is at least 11, so Show can take one column off without reaching zero; a failed ioctl
// or a reported width of 10 or less (0 when the terminal does not know its size) gives 80.
int TerminalWidth(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) return ws.ws_col;
  return 80;
}

// The progress line, redrawn at most ten times a second.
class ProgressLine {
 public:
  explicit ProgressLine(int fd) : fd_(fd) {}
  ~ProgressLine() { Clear(); }

  void Show(const BuildProgress& p) {
    if (fd_ < 0) return;
    const int64_t now = MonotonicMs();
    // A call that comes too early is dropped, not kept for later: calls at 0, 40 and 120 ms draw
    // at 0 and 120. The first call passes whatever the clock says, because shown_ is still false.
    if (shown_ && now - last_ms_ < 100) return;
    last_ms_ = now;
    std::string line = "[" + std::to_string(p.areas_planned) + "/" + std::to_string(p.area_count) + "] ";
    line += p.area.empty() ? std::string("hashing") : TerminalText(p.area);
    line += "  " + std::to_string(p.files) + " files, " + std::to_string(p.hashed) + "/" + std::to_string(p.to_hash) +
            " hashed (" + Bytes(p.bytes_hashed) + " of " + Bytes(p.bytes_to_hash) + ")";
    // One column stays free so that the cursor does not wrap: "\r" returns to the start of the
    // current row only, and a wrapped line could not be redrawn or wiped.
    const size_t width = static_cast<size_t>(TerminalWidth(fd_) - 1);
    if (line.size() > width) line.resize(width);
    // The escape sequence erases from the cursor to the end of the row, so a shorter line leaves
    // no tail of the longer one before it.
    Write("\r" + line + "\x1b[K");
    shown_ = true;
  }

  // Harmless to call twice, as happens when RunIndexProgram clears and the destructor follows: the
  // second call finds shown_ false and writes nothing.
  void Clear() {
    if (fd_ >= 0 && shown_) Write("\r\x1b[K");
    shown_ = false;
  }

 private:
  void Write(const std::string& text) { WriteAll(fd_, text); }  // a lost progress line is no failure
  int fd_;
  bool shown_ = false;
  int64_t last_ms_ = 0;
};

// Digits only, so signs and blanks are refused. The three-character limit keeps the value at 999
// or less, well clear of overflow; "064" gives 64, while "0" and "65" fail. *jobs changes on
// success alone.
bool ParseJobs(std::string_view text, int* jobs) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxIndexJobs) return false;
  *jobs = value;
  return true;
}

int DefaultJobs() {
  // The library may answer 0 when it cannot tell the number of processors; the clamp makes that 1.
  // So 0 gives 1, 2 gives 2 and 16 gives 4.
  const unsigned processors = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp<unsigned>(processors, 1, kDefaultIndexJobs));
}

}  // namespace

// Options are stored as they are met, so a repeated one takes its last value, and *options may be
// partly filled when an exit code is returned.
int ParseIndexArguments(const std::vector<std::string>& words, IndexProgramOptions* options, std::ostream& out,
                        std::ostream& err) {
  bool config_given = false;
  bool options_done = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is taken as a configuration file name, and so is each word after "--", even one
    // that starts with a dash.
    const bool is_option = !options_done && word.size() > 1 && word[0] == '-';
    if (!is_option) {
      if (config_given) return UsageError(kProgram, "more than one configuration file given", err);
      options->config_file = word;
      config_given = true;
      continue;
    }
    if (word == "--") {
      options_done = true;
      continue;
    }
    // "--name=value" or "--name value".
    std::string name = word;
    std::optional<std::string> value;
    // Only the first "=" splits, so "--database=a=b" names the file "a=b". Short options are not
    // split.
    if (const size_t eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
    }
    // Takes the next word whatever it looks like and moves i past it, so that the loop does not
    // read it again as an option: in "--jobs --quiet", "--quiet" becomes the value and ParseJobs
    // refuses it.
    auto take_value = [&]() -> bool {
      if (value) return true;
      if (i + 1 >= words.size()) return false;
      value = words[++i];
      return true;
    };
    if (name == "--database") {
      if (!take_value() || value->empty()) return UsageError(kProgram, "--database needs a file", err);
      options->database = *value;
    } else if (name == "--jobs") {
      if (!take_value() || !ParseJobs(*value, &options->jobs)) {
        return UsageError(kProgram, "--jobs needs a number from 1 to " + std::to_string(kMaxIndexJobs), err);
      }
    } else if (value) {
      // Must stay below the options that take a value and above those that do not. An unknown
      // "--name=x" ends here too, before AnswerOption sees it.
      return UsageError(kProgram, TerminalText(name) + " takes no value", err);
    } else if (name == "--rehash") {
      options->rehash = true;
    } else if (name == "--no-prune") {
      options->prune = false;
    } else if (name == "--quiet" || name == "-q") {
      options->quiet = true;
    } else {
      // Help, version and unknown options end the parse at once; the words after them are not
      // looked at.
      return AnswerOption(kProgram, word, out, err);
    }
  }
  return -1;
}

int RunIndexProgram(const IndexProgramOptions& options, const char* database_variable, std::ostream& out,
                    std::ostream& err, int progress_fd) {
  const std::string name(kProgram.name);
  // Returns the exit code as well as printing the reason, so that each failing step can leave with
  // a single return.
  auto fail = [&](const std::string& reason) {
    err << name << ": " << TerminalText(reason) << "\n";
    return kIndexNotBuilt;
  };
  std::string config_text;
  if (const Status rc = ReadWholeFile(HostPath(options.config_file), &config_text, nullptr, kSmallFileLimit);
      !rc.ok()) {
    return fail("cannot read the configuration file " + options.config_file + " (DOS error " +
                std::to_string(Number(rc.dos_code())) + "; run qelmo-index in the door's directory, or name the file)");
  }
  DoorConfig config;
  if (Status s = ReadDoorConfig(config_text, &config); !s.ok()) {
    return fail(options.config_file + ": " + s.ToString());
  }
  std::string table_text;
  // Looked up in the current directory even when the configuration file was named with a path to
  // another one.
  if (const Status rc = ReadWholeFile(HostPath("flsearch.qx"), &table_text, nullptr, kSmallFileLimit); !rc.ok()) {
    return fail("cannot read flsearch.qx in the current directory (DOS error " + std::to_string(Number(rc.dos_code())) +
                "; run qelmo-index in the door's directory)");
  }
  std::vector<AreaRecord> records;
  if (Status s = ReadAreaRecords(table_text, &records); !s.ok()) return fail("flsearch.qx: " + s.ToString());

  // The option wins over the variable. With neither, this is null and DoorDatabasePath falls back
  // to the configuration. The pointer borrows from options, which outlives its use.
  const char* database_setting = options.database.empty() ? database_variable : options.database.c_str();
  Result<std::string> database_path = DoorDatabasePath(config, database_setting);
  if (!database_path.ok()) {
    std::string reason = database_path.status().reason();
    // The path came from the command line here, so the message names the option in place of
    // DoorDatabasePath's reason.
    if (!options.database.empty()) reason = "--database " + options.database + ": cannot be reached";
    return fail(reason);
  }
  DatabaseOptions database_options;
  // What this run writes can be computed again from the files, so lost rows would cost only
  // another run.
  database_options.durability = DatabaseDurability::kRebuildable;
  const SchemaModule modules[] = {kContentIndexSchema};
  Result<SqliteDb> db = OpenDatabase(*database_path, database_options, modules);
  if (!db.ok()) return fail(db.status().reason());

  std::vector<std::string> problems;
  bool complete = true;
  const std::vector<AreaDirectory> areas = BoardDirectories(config, records, &problems, &complete);
  BuildOptions build;
  build.jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
  build.rehash_all = options.rehash;
  // An area that could not be resolved is absent from `areas` and would look like one taken off
  // the board, so pruning then would drop rows that are still wanted.
  build.prune = options.prune && complete;
  ProgressLine progress(options.quiet ? -1 : progress_fd);
  build.progress = [&](const BuildProgress& p) { progress.Show(p); };
  const int64_t started = MonotonicMs();
  Result<BuildReport> report = BuildContentIndex(*db, areas, build);
  // Has to come before the messages below, which may go to the same terminal and would otherwise
  // be appended to the progress line.
  progress.Clear();
  if (!report.ok()) return fail(report.status().reason() + " (the rows written so far are kept)");
  problems.insert(problems.end(), report->problems.begin(), report->problems.end());
  // Notes are printed but not added to problems, so a directory that does not exist leaves the
  // exit code at 0.
  for (const std::string& note : report->notes) err << name << ": " << TerminalText(note) << "\n";
  for (const std::string& problem : problems) err << name << ": " << TerminalText(problem) << "\n";
  // Tests options.prune, since build.prune is already false when an area was not resolved. With
  // --no-prune the rows were meant to stay, and nothing is said.
  if (options.prune && (!complete || report->pruning_skipped)) {
    err << name << ": rows of other directories kept, since not every area could be read\n";
  }

  const BuildProgress& t = report->totals;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(MonotonicMs() - started) / 1000);
  // The dropped figure adds rows of files gone from directories that were read to rows of whole
  // directories pruned: 1 and 2 show as 3.
  out << name << ": " << areas.size() << " directories, " << t.files << " files: " << t.hashed << " hashed ("
      << Bytes(t.bytes_hashed) << "), " << t.unchanged << " unchanged, " << t.dropped + report->pruned
      << " dropped, " << t.failed << " unreadable, in " << seconds << " s; " << TerminalText(*database_path) << "\n";
  out.flush();
  return problems.empty() ? 0 : kIndexIncomplete;
}

}  // namespace qelmo
