#include "checkers/archive_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "checkers/archive_listing.h"
#include "checkers/checker_args.h"
#include "checkers/child_process.h"
#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {
namespace {

// lsar writes some 800 bytes of JSON per entry; a listing past this is cut
// off, and so not trusted.
constexpr size_t kListingCap = size_t{16} << 20;

ToolRunOptions Bounded(const CheckLimits& limits) {
  ToolRunOptions options;
  options.capture_stdout = true;
  options.wall_seconds = limits.wall_seconds;
  options.cpu_seconds = limits.cpu_seconds;
  return options;
}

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

}  // namespace

Result<std::string> ReadArchiveHead(const std::string& host_path) {
  UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return StatusFromErrno(errno);
  std::string head(kArchiveHeadSize, '\0');
  size_t got = 0;
  while (got < head.size()) {
    ssize_t n = read(fd.get(), head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StatusFromErrno(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  head.resize(got);
  return head;
}

int CheckArchiveContent(const std::string& host_path, std::string_view shown_name, std::string_view program,
                        const CheckLimits& limits, std::ostream& local, ArchiveKind* kind) {
  const std::string name(shown_name);
  *kind = ArchiveKind::kNone;
  const Result<std::string> head = ReadArchiveHead(host_path);
  if (!head.ok()) {
    LocalLine(local, program, name + ": cannot be read (" + head.status().reason() + "); not checked");
    return kCheckFailed;
  }
  *kind = DetectArchiveKind(*head);
  if (*kind == ArchiveKind::kNone) return kCheckPassed;
  const std::string what = name + ": " + ArchiveKindName(*kind) + " archive";
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0) {
    LocalLine(local, program, what + " cannot be read (" + std::strerror(errno) + "); not checked");
    return kCheckFailed;
  }
  const uint64_t allowed = AllowedExpansion(limits, static_cast<uint64_t>(st.st_size));
  const std::string over = " would expand past the " + std::to_string(allowed) + " bytes allowed for its size";

  std::vector<std::string> list = ArchiveListCommand(*kind, host_path);
  if (!list.empty()) {
    ToolRunOptions options = Bounded(limits);
    options.capture_limit = kListingCap;
    options.capture_stderr = true;  // lsar says there why it cannot list
    const Result<ToolRunResult> ran = RunChild(list, options);
    if (!ran.ok()) {
      LocalLine(local, program, what + " NOT TESTED: " + ran.status().reason());
      return kCheckFailed;
    }
    const ToolRunResult& run = *ran;
    if (!run.ExitedWith(0)) {
      bool password = run.output.find("password") != std::string::npos;
      LocalLine(local, program,
                what + (password ? " is ENCRYPTED (a password is needed to list it); not checked"
                                 : " cannot be listed: DAMAGED or not checkable (" + list[0] + " " +
                                       HowItEnded(run) + ")"));
      return kCheckFailed;
    }
    if (run.output_bytes > run.output.size()) {
      LocalLine(local, program, what + " has too long a listing to check");
      return kCheckFailed;
    }
    ArchiveListing listing = ParseLsarListing(run.output);
    if (listing.encrypted) {
      LocalLine(local, program, what + " is ENCRYPTED or has encrypted entries; its contents cannot be checked");
      return kCheckFailed;
    }
    if (listing.expanded_bytes > allowed) {
      LocalLine(local, program, what + over + " (" + std::to_string(listing.expanded_bytes) + " bytes listed)");
      return kCheckFailed;
    }
  }

  std::vector<std::string> test = ArchiveTestCommand(*kind, host_path);
  ToolRunOptions options = Bounded(limits);
  if (IsCompressedStream(*kind)) {
    // The expanded data itself is counted and dropped; the tool's messages
    // name only our own path.
    options.capture_limit = 0;
    options.output_bound = allowed;
  } else {
    // The tools name members in their messages (7z on stderr), raw: a name
    // may be a terminal escape sequence, so their messages are ours to show
    // in printable form, never theirs to write to the sysop's terminal.
    options.capture_stderr = true;
  }
  const Result<ToolRunResult> ran = RunChild(test, options);
  if (!ran.ok()) {
    LocalLine(local, program, what + " NOT TESTED: " + ran.status().reason());
    return kCheckFailed;
  }
  const ToolRunResult& run = *ran;
  if (run.stopped_by.rfind("output limit", 0) == 0) {
    LocalLine(local, program, what + over + "; not checked");
    return kCheckFailed;
  }
  if (!run.ExitedWith(0)) {
    // A compressed stream's tool says why on its own stderr (its output is
    // the expanded data); the others' messages joined their output.
    std::string detail = LastLine(IsCompressedStream(*kind) ? run.messages : run.output);
    LocalLine(local, program,
              what + " is DAMAGED or cannot be tested (" + test[0] + " " + HowItEnded(run) +
                  (detail.empty() ? "" : ": " + detail) + ")");
    return kCheckFailed;
  }
  LocalLine(local, program, what + " tested sound");
  return kCheckPassed;
}

}  // namespace qelmo
