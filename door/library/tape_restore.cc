/*
 * Deletes the files named in temp.lst from the tape directory, then the list itself. The list goes
 * even when it cannot be read, in which case no restored file is touched.
 */
#include "door/library/tape_restore.h"

#include <string>

#include "common/text_util.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr char kRestoredList[] = "temp.lst";
constexpr int kMaxRestoredNames = 1000;

// A name as a restore wrote it: no drive, no directory part, no "..".
bool IsListedName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char ch : name) {
    // Without the cast, a name byte above 127 would be negative where char is signed and be
    // refused as a control character.
    if (ch == '\\' || ch == '/' || ch == ':' || static_cast<unsigned char>(ch) < 32) return false;
  }
  return true;
}

}  // namespace

void CleanUpRestored(Door& d) {
  d.restored_files_pending = false;
  std::string host;
  std::string contents;
  bool exists = false;
  if (ResolveDosPath(kRestoredList, &host) != 0 || ReadWholeFile(host, &contents, &exists) != 0 || !exists) {
    DeleteFile(kRestoredList);
    return;
  }
  for (std::string_view line : SplitLines(contents, kMaxRestoredNames)) {
    const std::string name = Trim(line);
    // The name is appended as it is, so tape_directory must end in its separator.
    if (IsListedName(name)) DeleteFile(d.config.tape_directory + name);
  }
  DeleteFile(kRestoredList);
}

}  // namespace qelmo
