// The drop file rewrite: see drop_file_rewrite.h.
#include "door/core/drop_file_rewrite.h"

#include <string_view>
#include <vector>

#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr int kDropFileLines = 12;

// Line 11's security level; a quoted item (as the reader accepts it) gives
// the same number as an unquoted one.
int32_t SecurityOf(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') ++i;
  return ParseInt(line.substr(i));
}

}  // namespace

RunTimeCode RewriteDropFile(const std::string& bbs_path_dos, int node_number, bool new_time, int32_t minutes_left,
                            int32_t* user_security) {
  std::string host_path;
  DosCode rc = ResolveDosPath(bbs_path_dos + "dorinfo" + IntToText(node_number) + ".def", &host_path);
  if (rc != kDosOk) return RuntimeErrorFromDosError(rc);

  SharedFileLock lock(host_path);
  if (lock.error() != kDosOk) return RuntimeErrorFromDosError(lock.error());

  std::string old_contents;
  bool exists = false;
  rc = ReadWholeFile(host_path, &old_contents, &exists, kSmallFileLimit);
  if (rc != kDosOk) return RuntimeErrorFromDosError(rc);
  if (!exists) return kErrFileNotFound;

  std::vector<std::string_view> lines = SplitLines(old_contents, kDropFileLines);
  if (static_cast<int>(lines.size()) < kDropFileLines) return kErrInputPastEnd;
  if (user_security != nullptr) *user_security = SecurityOf(lines[10]);

  std::string new_contents;
  for (int i = 0; i < kDropFileLines - 1; ++i) {
    if (i == 7 && lines[i].empty()) {
      new_contents += ' ';  // an empty last name is handed on as one blank
    } else {
      new_contents += lines[i];
    }
    new_contents += "\r\n";
  }
  if (new_time) {
    new_contents += IntToText(minutes_left);
  } else {
    new_contents += lines[11];
  }
  new_contents += "\r\n";

  rc = ReplaceFileContents(host_path, new_contents);
  if (rc != kDosOk) return RuntimeErrorFromDosError(rc);
  return kErrNone;
}

}  // namespace qelmo
