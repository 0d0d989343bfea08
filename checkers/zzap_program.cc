#include "checkers/zzap_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "checkers/archive_kind.h"
#include "checkers/checker_args.h"
#include "checkers/child_process.h"
#include "checkers/scan_program.h"

namespace qelmo {
namespace {

bool ReadHead(const std::string& host_path, std::string* head, std::string* error) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  head->assign(kArchiveHeadSize, '\0');
  size_t got = 0;
  while (got < head->size()) {
    ssize_t n = read(fd, head->data() + got, head->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  head->resize(got);
  return true;
}

}  // namespace

int RunZzapProgram(const std::vector<std::string>& words, std::ostream& local) {
  CheckerArgs args = ParseCheckerArgs(words, {"V"});
  if (!args.error.empty()) {
    LocalLine(local, "zzap", args.error + "; usage: zzap FILE [/V]");
    return kCheckFailed;
  }
  std::string host_path;
  std::string error;
  if (!ResolveUploadFile(args.file, &host_path, &error)) {
    LocalLine(local, "zzap", args.file + ": " + error + "; not checked");
    return kCheckFailed;
  }
  std::string head;
  if (!ReadHead(host_path, &head, &error)) {
    LocalLine(local, "zzap", args.file + ": cannot be read (" + error + "); not checked");
    return kCheckFailed;
  }

  ArchiveKind kind = DetectArchiveKind(head);
  if (kind == ArchiveKind::kNone) {
    LocalLine(local, "zzap", args.file + ": not an archive; nothing to test");
  } else {
    std::vector<std::string> test = ArchiveTestCommand(kind, host_path);
    ToolRunResult run = RunChild(test);
    if (!run.started) {
      LocalLine(local, "zzap", args.file + ": " + ArchiveKindName(kind) + " archive NOT TESTED: " + run.failure);
      return kCheckFailed;
    }
    if (!run.ExitedWith(0)) {
      std::string how = run.signal != 0 ? "ended by signal " + std::to_string(run.signal)
                                        : "exit code " + std::to_string(run.exit_code);
      LocalLine(local, "zzap", args.file + ": " + ArchiveKindName(kind) + " archive is DAMAGED or cannot be tested (" +
                                   test[0] + " " + how + ")");
      return kCheckFailed;
    }
    LocalLine(local, "zzap", args.file + ": " + ArchiveKindName(kind) + " archive tested sound");
  }

  if (!HasOption(args, "V")) return kCheckPassed;
  return CheckForViruses(host_path, args.file, "zzap", local);
}

}  // namespace qelmo
