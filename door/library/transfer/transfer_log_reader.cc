/*
 * Reads a driver's log into files and feeds them to the download or upload side. ReadTransferLog
 * drops failed lines, and TransferLogPath maps each remaining name to a DOS path or rejects it, so
 * a handler sees only names inside the directories the door knows. ProcessTransferLog keeps one
 * batch per direction and finishes them after the last file, so an ending in one file does not
 * keep the others from their handler.
 */
#include "door/library/transfer/transfer_log_reader.h"

#include <string>
#include <vector>

#include "common/text_util.h"
#include "common/transfer_log.h"
#include "door/core/door.h"
#include "door/library/transfer/transfer_run.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// Far more lines than any batch holds; a log beyond this is not a
// transfer log.
constexpr int kMaxLogLines = 100000;

// Wildcards are refused as well, since the name goes to FindFirst as a pattern: "*.ZIP" would
// otherwise match whatever file came first.
bool IsBareName(const std::string& name) {
  return IsPlainDosFileName(name) && name.find_first_of("*?") == std::string::npos;
}

// Compares as text first, then by the resolved host paths without trailing slashes, so two
// spellings of one directory match. A path that cannot be resolved matches nothing.
bool SameDirectory(const std::string& a, const std::string& b) {
  if (EqualsIgnoreCase(a, b)) return true;
  std::string ha;
  std::string hb;
  if (!ResolveDosPath(a, &ha).ok() || !ResolveDosPath(b, &hb).ok()) return false;
  while (ha.size() > 1 && ha.back() == '/') ha.pop_back();
  while (hb.size() > 1 && hb.back() == '/') hb.pop_back();
  return ha == hb;
}

}  // namespace

std::string TransferLogPath(const AreaTable& areas, const DoorConfig& config, const std::string& name) {
  const size_t slash = name.rfind('\\');
  if (slash == std::string::npos) {
    if (!IsBareName(name)) return {};
    for (const std::string& area : ListedPaths(areas)) {
      DirSearch search;
      DirEntry entry;
      // The first area holding the file wins, and the result carries the name as the disk has it,
      // so "game.zip" can come back as "GAME.ZIP".
      if (FindFirst(search, entry, area, name, 0).ok()) return area + TrimRight(entry.name);
    }
    return config.upload_path + name;
  }
  // The directory part must match an allowed directory as a whole; a ".." inside it gains nothing
  // unless it leads back to one of them. The file itself need not exist here.
  const std::string directory = name.substr(0, slash + 1);
  if (!IsBareName(name.substr(slash + 1))) return {};
  std::vector<std::string> allowed = ListedPaths(areas);
  if (!config.tape_directory.empty()) allowed.push_back(config.tape_directory);
  if (!config.upload_path.empty()) allowed.push_back(config.upload_path);
  if (!config.private_upload_dir.empty()) allowed.push_back(config.private_upload_dir);
  for (const std::string& dir : allowed) {
    if (SameDirectory(dir, directory)) return name;
  }
  return {};
}

std::vector<LoggedFile> ReadTransferLog(const Door& d) {
  std::vector<LoggedFile> files;
  const std::string& log = d.session.dszlog_path;
  std::string host;
  std::string contents;
  bool exists = false;
  const bool readable = !log.empty() && ResolveDosPath(log, &host).ok() &&
                        ReadWholeFile(host, &contents, &exists, kSmallFileLimit).ok();
  // Returns before the delete, so a log that could not be read stays where it is.
  if (!readable || !exists) return files;
  // Deleted before the files are dealt with: an error half-way must not
  // leave a log whose first lines the next run would count again.
  DeleteFile(host);
  for (std::string_view line : SplitLines(contents, kMaxLogLines)) {
    if (line.empty()) continue;
    const char letter = line[0];
    // Lines with these first letters, or a blank there, are skipped before any parsing.
    if (letter == 'E' || letter == 'e' || letter == 'L' || letter == 'l' || letter == ' ') continue;
    TransferLogEntry entry;
    if (!ParseTransferLogLine(line, &entry)) continue;
    LoggedFile file;
    file.name = entry.name;
    for (char& ch : file.name) {
      // TransferLogPath splits at "\" only, so this has to come before the lookup.
      if (ch == '/') ch = '\\';
    }
    file.path = TransferLogPath(d.library.areas, d.config, file.name);
    if (file.path.empty()) continue;
    file.direction = ClassifyTransferLetter(letter) == TransferResult::kSent ? Direction::kSent : Direction::kReceived;
    file.size_text = entry.bytes_text;
    files.push_back(std::move(file));
  }
  return files;
}

int ProcessTransferLog(Door& d, const ChosenProtocol& protocol, const TransferSides& sides) {
  TransferBatch sent(sides.sent.raises);
  TransferBatch received(sides.received.raises);
  int taken = 0;
  for (const LoggedFile& file : ReadTransferLog(d)) {
    const bool was_sent = file.direction == Direction::kSent;
    const LoggedFileHandler& side = was_sent ? sides.sent : sides.received;
    if (side.take != nullptr && side.take(d, was_sent ? sent : received, protocol, file)) ++taken;
  }
  // E.g. a hang-up while the uploads were dealt with ends the session only
  // now that each received file has been through.
  sent.Finish();
  received.Finish();
  // Reached only when neither Finish raised anything.
  if (taken == 0) FileNotSent(d.console);
  return taken;
}

}  // namespace qelmo
