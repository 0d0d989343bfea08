#include "checkers/archive_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "checkers/archive_listing.h"
#include "checkers/archive_locate.h"
#include "checkers/archive_unpack.h"
#include "checkers/checker_args.h"
#include "checkers/child_process.h"
#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

// lsar writes some 800 bytes of JSON per entry; a listing past this is cut
// off, and so not trusted.
constexpr size_t kListingCap = size_t{16} << 20;

using Clock = std::chrono::steady_clock;

// One file to look into: the upload, or something unpacked from it.
struct Item {
  std::string path;  // what the tools open
  int fd = -1;       // to read it here (held by the upload's descriptor or a scratch file)
  uint64_t size = 0;
  std::string shown;
  int depth = 0;     // 0 for the upload
};

// One check's state: its bounds and what it has unpacked so far.
struct CheckRun {
  const CheckLimits& limits;
  std::string_view program;
  std::ostream& local;
  Clock::time_point deadline;
  uint64_t bytes_allowed = 0;
  uint64_t bytes_left = 0;
  uint64_t check_reads = 0;  // what looking for archives may still read (archive_locate.h)
  UnpackedContent* unpacked = nullptr;
  size_t unpacked_before = 0;
  size_t nested_sound = 0;
  std::deque<Item> queue;

  void Say(const std::string& text) const { LocalLine(local, program, text); }
};

// How a run that did not exit 0 ended, for the local message.
std::string HowItEnded(const ToolRunResult& run) {
  if (!run.stopped_by.empty()) return "stopped at its " + run.stopped_by;
  if (run.signal != 0) return "ended by signal " + std::to_string(run.signal);
  return "exit code " + std::to_string(run.exit_code);
}

// The last non-empty line of a tool's output, for the local message.
std::string LastLine(std::string_view output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  size_t nl = output.rfind('\n');
  std::string_view line = nl == std::string_view::npos ? output : output.substr(nl + 1);
  if (line.size() > 100) line = line.substr(0, 100);
  return std::string(line);
}

// The bounds of one tool run, within what is left of the whole check's
// time; false when nothing is left.
bool Bounded(const CheckRun& run, ToolRunOptions* options) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(run.deadline - Clock::now()).count();
  if (left <= 0) return false;
  options->capture_stdout = true;
  options->wall_seconds = static_cast<int>(std::min<long long>(run.limits.wall_seconds, left));
  options->cpu_seconds = run.limits.cpu_seconds;
  return true;
}

std::string OutOfTime(const CheckRun& run) {
  return " NOT TESTED: the check ran past its " + std::to_string(run.limits.total_seconds) + " s in all";
}

std::string Over(uint64_t allowed) {
  return " would expand past the " + std::to_string(allowed) + " bytes allowed for its size";
}

// Keeps `file` for the virus scan; the item that looks into it.
Result<Item> Keep(CheckRun& run, ScratchFile file, std::string shown, int depth) {
  if (run.unpacked->files.size() >= kMaxUnpacked) {
    return Status::Error("more than " + std::to_string(kMaxUnpacked) + " files inside");
  }
  Item item;
  item.path = file.path;
  item.fd = file.fd.get();
  item.size = file.size;
  item.shown = shown;
  item.depth = depth;
  run.unpacked->files.push_back(UnpackedFile{std::move(file), std::move(shown)});
  return item;
}

// Lists, tests and unpacks the archive of `spot` in `item`; what it held
// joins the queue. kCheckPassed or kCheckFailed.
int CheckSpot(CheckRun& run, const Item& item, const ArchiveSpot& spot) {
  std::string what = item.shown + ": " + ArchiveKindName(spot.kind) + " archive";
  if (spot.offset > 0) what += " at byte " + std::to_string(spot.offset);
  // The tools read the file itself, or the archive cut out of it.
  Item archive = item;
  if (!spot.whole_file) {
    if (spot.length > run.bytes_left) {
      run.Say(what + Over(run.bytes_allowed) + " once cut out; not checked");
      return kCheckFailed;
    }
    Result<ScratchFile> cut = MakeScratchFile();
    Status copied = cut.ok() ? CopyIntoScratch(item.fd, spot.offset, spot.length, *cut) : cut.status();
    if (!copied.ok()) {
      run.Say(what + " cannot be cut out to be checked (" + copied.reason() + "); not checked");
      return kCheckFailed;
    }
    run.bytes_left -= cut->size;
    Result<Item> kept = Keep(run, std::move(*cut), item.shown + " (from byte " + std::to_string(spot.offset) + ")",
                             item.depth);
    if (!kept.ok()) {
      run.Say(item.shown + ": " + kept.status().reason() + "; too many to check");
      return kCheckFailed;
    }
    archive = *kept;
    if (spot.kind == ArchiveKind::kZip) {
      const Result<LocatedArchives> own = LocateArchives(archive.fd, archive.size, false);
      if (own.ok() && !own->problem.empty()) {
        run.Say(what + ": " + own->problem + "; not checked");
        return kCheckFailed;
      }
    }
  }
  const uint64_t allowed = std::min(AllowedExpansion(run.limits, archive.size), run.bytes_left);

  ArchiveListing listing;
  std::vector<std::string> list = ArchiveListCommand(spot.kind, archive.path);
  if (!list.empty()) {
    ToolRunOptions options;
    if (!Bounded(run, &options)) {
      run.Say(what + OutOfTime(run));
      return kCheckFailed;
    }
    options.capture_limit = kListingCap;
    options.capture_stderr = true;  // lsar says there why it cannot list
    const Result<ToolRunResult> ran = RunChild(list, options);
    if (!ran.ok()) {
      run.Say(what + " NOT TESTED: " + ran.status().reason());
      return kCheckFailed;
    }
    const ToolRunResult& result = *ran;
    if (!result.ExitedWith(0)) {
      const bool password = result.output.find("password") != std::string::npos;
      run.Say(what + (password ? " is ENCRYPTED (a password is needed to list it); not checked"
                               : " cannot be listed: DAMAGED or not checkable (" + list[0] + " " +
                                     HowItEnded(result) + ")"));
      return kCheckFailed;
    }
    if (result.output_bytes > result.output.size()) {
      run.Say(what + " has too long a listing to check");
      return kCheckFailed;
    }
    listing = ParseLsarListing(result.output);
    if (listing.encrypted) {
      run.Say(what + " is ENCRYPTED or has encrypted entries; its contents cannot be checked");
      return kCheckFailed;
    }
    if (listing.format.empty() || listing.error) {
      run.Say(what + " cannot be listed: DAMAGED or not checkable (" + list[0] +
              (listing.format.empty() ? " does not take it for an archive" : " error " + listing.error_text) + ")");
      return kCheckFailed;
    }
    if (listing.expanded_bytes > allowed) {
      run.Say(what + Over(allowed) + " (" + std::to_string(listing.expanded_bytes) + " bytes listed)");
      return kCheckFailed;
    }
  }

  const std::vector<std::string> test = spot.by_entry ? ArchiveTestCommand(ArchiveKind::kSevenZip, archive.path)
                                                      : ArchiveTestCommand(spot.kind, archive.path);
  ToolRunOptions options;
  if (!Bounded(run, &options)) {
    run.Say(what + OutOfTime(run));
    return kCheckFailed;
  }
  const bool stream = IsCompressedStream(spot.kind);
  ScratchFile expanded;
  Status stored;
  if (stream) {
    // The expanded data, every stream of it, is what the virus scan sees;
    // the tool's messages name only our own path.
    Result<ScratchFile> made = MakeScratchFile();
    if (!made.ok()) {
      run.Say(what + " NOT TESTED: " + made.status().reason());
      return kCheckFailed;
    }
    expanded = std::move(*made);
    options.capture_limit = 0;
    options.output_bound = allowed;
    options.output_sink = [&](std::string_view data) {
      stored = AppendToScratch(expanded, data);
      return stored.ok();
    };
  } else {
    // The tools name members in their messages (7z on stderr), raw: a name
    // may be a terminal escape sequence, so their messages are ours to show
    // in printable form, never theirs to write to the sysop's terminal.
    options.capture_stderr = true;
  }
  const Result<ToolRunResult> ran = RunChild(test, options);
  if (!ran.ok()) {
    run.Say(what + " NOT TESTED: " + ran.status().reason());
    return kCheckFailed;
  }
  const ToolRunResult& result = *ran;
  if (result.stopped_by.rfind("output limit", 0) == 0) {
    run.Say(what + Over(allowed) + "; not checked");
    return kCheckFailed;
  }
  if (!stored.ok()) {
    run.Say(what + " NOT TESTED: its data cannot be kept for the virus scan (" + stored.reason() + ")");
    return kCheckFailed;
  }
  if (!result.ExitedWith(0)) {
    // A compressed stream's tool says why on its own stderr (its output is
    // the expanded data); the others' messages joined their output.
    std::string detail = LastLine(stream ? result.messages : result.output);
    run.Say(what + " is DAMAGED or cannot be tested (" + test[0] + " " + HowItEnded(result) +
            (detail.empty() ? "" : ": " + detail) + ")");
    return kCheckFailed;
  }

  if (stream) {
    run.bytes_left -= std::min(run.bytes_left, expanded.size);
    Result<Item> kept = Keep(run, std::move(expanded), archive.shown + " > (" + ArchiveKindName(spot.kind) + " data)",
                             item.depth + 1);
    if (!kept.ok()) {
      run.Say(item.shown + ": " + kept.status().reason() + "; too many to check");
      return kCheckFailed;
    }
    run.queue.push_back(*kept);
  } else {
    Result<std::vector<ListedEntry>> entries = EntriesWithData(listing);
    uint64_t bytes = 0;
    if (entries.ok()) {
      for (const ListedEntry& entry : *entries) bytes += std::min(entry.size, UINT64_MAX - bytes);
    }
    if (entries.ok() && bytes > run.bytes_left) {
      run.Say(what + Over(run.bytes_allowed) + " with what was unpacked before it; not checked");
      return kCheckFailed;
    }
    if (entries.ok() && run.unpacked->files.size() + entries->size() > kMaxUnpacked) {
      run.Say(what + " makes more than " + std::to_string(kMaxUnpacked) + " files inside; too many to check");
      return kCheckFailed;
    }
    ToolRunOptions bounds;
    Result<std::vector<UnpackedEntry>> unpacked =
        !entries.ok() ? Result<std::vector<UnpackedEntry>>(entries.status())
        : Bounded(run, &bounds) ? UnpackEntries(archive.path, *entries, bounds)
                                : Result<std::vector<UnpackedEntry>>(Status::Error("the check ran past its " +
                                                                     std::to_string(run.limits.total_seconds) +
                                                                     " s in all"));
    if (!unpacked.ok()) {
      run.Say(what + " cannot be unpacked for the virus scan (" + unpacked.status().reason() + "); not checked");
      return kCheckFailed;
    }
    run.bytes_left -= bytes;
    for (UnpackedEntry& entry : *unpacked) {
      Result<Item> kept = Keep(run, std::move(entry.file), archive.shown + " > " + entry.name, item.depth + 1);
      if (!kept.ok()) {
        run.Say(item.shown + ": " + kept.status().reason() + "; too many to check");
        return kCheckFailed;
      }
      run.queue.push_back(*kept);
    }
  }
  if (item.depth == 0) {
    run.Say(what + " tested sound");
  } else {
    ++run.nested_sound;
  }
  return kCheckPassed;
}

int CheckItem(CheckRun& run, const Item& item, ArchiveKind* kind) {
  if (item.depth > kMaxNesting) {
    run.Say(item.shown + ": packed more than " + std::to_string(kMaxNesting) + " archives deep; not checked");
    return kCheckFailed;
  }
  if (Clock::now() >= run.deadline) {
    run.Say(item.shown + ":" + OutOfTime(run));
    return kCheckFailed;
  }
  const Result<LocatedArchives> located = LocateArchives(item.fd, item.size, true, &run.check_reads);
  if (!located.ok()) {
    run.Say(item.shown + ": cannot be read (" + located.status().reason() + "); not checked");
    return kCheckFailed;
  }
  if (!located->problem.empty()) {
    run.Say(item.shown + ": " + located->problem + "; not checked");
    return kCheckFailed;
  }
  if (kind != nullptr && !located->spots.empty()) *kind = located->spots.front().kind;
  for (const ArchiveSpot& spot : located->spots) {
    if (CheckSpot(run, item, spot) != kCheckPassed) return kCheckFailed;
  }
  return kCheckPassed;
}

}  // namespace

int CheckArchiveContent(const std::string& host_path, std::string_view shown_name, std::string_view program,
                        const CheckLimits& limits, std::ostream& local, ArchiveKind* kind,
                        UnpackedContent* unpacked) {
  const std::string name(shown_name);
  *kind = ArchiveKind::kNone;
  UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0) {
    LocalLine(local, program, name + ": cannot be read (" + std::strerror(errno) + "); not checked");
    return kCheckFailed;
  }
  // Each file unpacked is held open until the virus scan.
  RaiseOpenFileLimit(kMaxUnpacked + 256);
  const uint64_t allowed = AllowedExpansion(limits, static_cast<uint64_t>(st.st_size));
  // Looking for archives may read, for all the files of the check together,
  // what it may for the upload and everything it may expand to.
  const uint64_t reads = CheckReadBound(static_cast<uint64_t>(st.st_size)) + CheckReadBound(allowed);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.total_seconds);
  CheckRun run{limits, program, local, deadline, allowed, allowed, reads, unpacked, unpacked->files.size(), 0, {}};
  run.queue.push_back(Item{host_path, fd.get(), static_cast<uint64_t>(st.st_size), name, 0});
  bool first = true;
  while (!run.queue.empty()) {
    const Item item = run.queue.front();
    run.queue.pop_front();
    if (CheckItem(run, item, first ? kind : nullptr) != kCheckPassed) return kCheckFailed;
    first = false;
  }
  if (run.nested_sound > 0) {
    LocalLine(local, program,
              name + ": " + std::to_string(run.nested_sound) + " archive" + (run.nested_sound == 1 ? "" : "s") +
                  " inside tested sound");
  }
  const size_t files = unpacked->files.size() - run.unpacked_before;
  if (files > 0) {
    LocalLine(local, program,
              name + ": " + std::to_string(files) + " file" + (files == 1 ? "" : "s") +
                  " unpacked for the virus scan");
  }
  return kCheckPassed;
}

}  // namespace qelmo
