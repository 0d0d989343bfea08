// The drop file rewrite: see drop_file_rewrite.h.
#include "door/core/drop_file_rewrite.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/text_util.h"
#include "door/console/door_exit.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/drop_files/door_sys.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr int kDropFileLines = 12;
// In seconds, so the cap starts between 546 minutes (32760, kept) and 547 (32820, written as
// 32767).
constexpr int64_t kDoorSysSecondsCap = 32767;

// Line 11's security level; a quoted item (as the reader accepts it) gives
// the same number as an unquoted one.
int32_t SecurityOf(std::string_view line) {
  // Blanks are skipped first, then at most one quote, because ParseInt gets the rest as it is: for
  // a quoted 75 that is the digits and the closing quote, giving 75.
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') ++i;
  return ParseInt(line.substr(i));
}

// Reads the file under its lock and lets `edit` make the new contents
// (false: nothing to write).
RunTimeCode RewriteUnderLock(const std::string& host_path,
                             const std::function<RunTimeCode(const std::string&, std::string*, bool*)>& edit) {
  // The lock is a local, held until the function returns, so reading, editing and replacing form
  // one step against others that take the same lock.
  SharedFileLock lock(host_path);
  if (!lock.status().ok()) return RunTimeCodeOf(lock.status());
  std::string old_contents;
  bool exists = false;
  if (const Status read = ReadWholeFile(host_path, &old_contents, &exists, kSmallFileLimit); !read.ok()) {
    return RunTimeCodeOf(read);
  }
  if (!exists) return kErrFileNotFound;
  std::string new_contents;
  bool write = false;
  if (const RunTimeCode edited = edit(old_contents, &new_contents, &write); edited != kErrNone) return edited;
  if (!write) return kErrNone;
  return RunTimeCodeOf(ReplaceFileContents(host_path, new_contents));
}

// minutes_left matters only with new_time. Once 12 lines are found the edit rebuilds the whole
// file and asks for the write, so even a keep-time call replaces it.
RunTimeCode RewriteDorinfo(const std::string& host_path, bool new_time, int32_t minutes_left, int32_t* user_security) {
  return RewriteUnderLock(host_path, [&](const std::string& old_contents, std::string* new_contents, bool* write) {
    std::vector<std::string_view> lines = SplitLines(old_contents, kDropFileLines);
    if (static_cast<int>(lines.size()) < kDropFileLines) return kErrInputPastEnd;
    // Set before the file is replaced, so the caller may hold a level even when the rewrite then
    // fails.
    if (user_security != nullptr) *user_security = SecurityOf(lines[10]);
    for (int i = 0; i < kDropFileLines - 1; ++i) {
      if (i == 7 && lines[i].empty()) {
        *new_contents += ' ';  // an empty last name is handed on as one blank
      } else {
        *new_contents += lines[i];
      }
      *new_contents += "\r\n";
    }
    if (new_time) {
      *new_contents += IntToText(minutes_left);
    } else {
      *new_contents += lines[11];
    }
    *new_contents += "\r\n";
    *write = true;
    return kErrNone;
  });
}

// DOOR.SYS lines replaced in place; DOOR32.SYS only read.
RunTimeCode RewriteOther(const DropLocation& where, std::vector<std::pair<int, std::string>> lines,
                         int32_t* user_security) {
  if (where.format != DropFormat::kDoorSys || lines.empty()) {
    // Nothing to write: read without a lock (no lock file in the host's
    // directory for a file the door only reads).
    std::string contents;
    bool exists = false;
    if (const Status read = ReadWholeFile(where.host_path, &contents, &exists, kSmallFileLimit); !read.ok()) {
      return RunTimeCodeOf(read);
    }
    if (!exists) return kErrFileNotFound;
    DropFile drop;
    if (ParseDropFileAs(where.format, contents, &drop) != DropFileStatus::kOk) return kErrInputPastEnd;
    if (user_security != nullptr) *user_security = ParseInt(drop.security_text);
    return kErrNone;
  }
  return RewriteUnderLock(where.host_path, [&](const std::string& old_contents, std::string* new_contents,
                                               bool* write) {
    DropFile drop;
    // The contents read under the lock are parsed afresh, so a file that changed after start-up
    // located it is still checked before it is edited.
    if (ParseDropFileAs(where.format, old_contents, &drop) != DropFileStatus::kOk) return kErrInputPastEnd;
    if (user_security != nullptr) *user_security = ParseInt(drop.security_text);
    if (where.format != DropFormat::kDoorSys || lines.empty()) return kErrNone;
    DoorSysLayout layout;
    // The layout comes from the same contents that the replacement edits. If the result equals the
    // old bytes, as when the same minutes are handed on twice, write is false and the file is not
    // replaced.
    if (!LayOutDoorSys(old_contents, &layout)) return kErrInputPastEnd;
    *new_contents = ReplaceDoorSysLines(old_contents, layout, lines);
    *write = *new_contents != old_contents;
    return kErrNone;
  });
}

}  // namespace

// Node 7 with "C:\bbs\" gives "C:\bbs\dorinfo7.def", so the path must end in a separator. A path
// that cannot be resolved leaves user_security untouched.
RunTimeCode RewriteDropFile(const std::string& bbs_path_dos, int node_number, bool new_time, int32_t minutes_left,
                            int32_t* user_security) {
  std::string host_path;
  const Status resolved = ResolveDosPath(bbs_path_dos + "dorinfo" + IntToText(node_number) + ".def", &host_path);
  if (!resolved.ok()) return RunTimeCodeOf(resolved);
  return RewriteDorinfo(host_path, new_time, minutes_left, user_security);
}

RunTimeCode RewriteDropFileAt(const DropLocation& where, bool new_time, int32_t minutes_left,
                              int32_t* user_security) {
  if (where.format == DropFormat::kDorinfo) return RewriteDorinfo(where.host_path, new_time, minutes_left, user_security);
  std::vector<std::pair<int, std::string>> lines;
  if (new_time && where.format == DropFormat::kDoorSys) {
    const int64_t seconds = std::clamp<int64_t>(int64_t{minutes_left} * 60, INT32_MIN, kDoorSysSecondsCap);
    lines = {{18, std::to_string(seconds)}, {19, IntToText(minutes_left)}};
  }
  return RewriteOther(where, std::move(lines), user_security);
}

RunTimeCode WriteDoorSysCounts(const DropLocation& where, std::optional<int64_t> downloads,
                               std::optional<int64_t> k_today) {
  if (where.format != DropFormat::kDoorSys || (!downloads && !k_today)) return kErrNone;
  std::vector<std::pair<int, std::string>> lines;
  if (downloads) lines.emplace_back(29, std::to_string(*downloads));
  if (k_today) lines.emplace_back(30, std::to_string(*k_today));
  return RewriteOther(where, std::move(lines), nullptr);
}

std::string DescribeDropFileTrouble(const DropLocation& where, RunTimeCode code) {
  // This code stands for contents the reader refused, so the file is read and parsed again to
  // learn which line. If that parse succeeds, the path is described instead.
  if (code == kErrInputPastEnd) {
    std::string contents;
    ReadWholeFile(where.host_path, &contents, nullptr, kSmallFileLimit);
    DropFile drop;
    DropProblem problem;
    if (ParseDropFileAs(where.format, contents, &drop, &problem) != DropFileStatus::kOk) {
      return DescribeDropProblem(where.name, problem);
    }
  }
  const std::string problem = DescribePathProblem(where.host_path.empty() ? where.name : where.host_path, true);
  return problem.empty() ? where.name : where.name + ": " + problem;
}

void HandOnMinutes(Door& d, int32_t minutes_left, int32_t* user_security) {
  const DropLocation& where = d.session.drop_location;
  if (where.host_path.empty()) {
    const RunTimeCode error = RewriteDropFile(d.config.bbs_path, d.config.node_number, true, minutes_left, user_security);
    if (error != kErrNone) throw DoorError(error, "drop file not rewritten");
    return;
  }
  // For a DOOR32.SYS this only reads and checks the file; a failure throws before the console is
  // given its time.
  const RunTimeCode error = RewriteDropFileAt(where, true, minutes_left, user_security);
  if (error != kErrNone) throw DoorError(error, DescribeDropFileTrouble(where, error) + ": not rewritten");
  if (where.format == DropFormat::kDoor32) {
    // Seconds, worked out in 64 bits and held to the int32_t range: 40000 minutes become 2400000.
    d.console.time_handed_on = static_cast<int32_t>(std::clamp<int64_t>(int64_t{minutes_left} * 60, INT32_MIN, INT32_MAX));
  }
}

}  // namespace qelmo
