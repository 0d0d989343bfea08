/*
 * Turns the single output stream of one unar run into a scratch file per entry. EntriesWithData
 * picks and sorts the entries; UnpackEntries relies on that order, since only the listed sizes
 * tell it where one entry ends and the next begins. Its sink shares `current`, `unpacked` and
 * `stored` with the checks after the run, which decide whether the files are returned.
 */
#include "checkers/archive_unpack.h"

#include <algorithm>

#include "checkers/archive_kind.h"

namespace qelmo {

Result<std::vector<ListedEntry>> EntriesWithData(const ArchiveListing& listing) {
  std::vector<ListedEntry> entries;
  for (const ListedEntry& entry : listing.items) {
    if (entry.directory || entry.resource_fork) continue;
    if (!entry.index_known || !entry.size_known) {
      return Status::Error("the listing gives no " + std::string(entry.index_known ? "size" : "index") +
                           " for an entry");
    }
    // An empty entry at the end would get no data to move `current` past it, so the final count
    // would fail.
    if (entry.size > 0) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.index < b.index; });
  // Sorting has put equal indexes side by side, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].index == entries[i - 1].index) return Status::Error("the listing gives an index twice");
  }
  return entries;
}

Result<std::vector<UnpackedEntry>> UnpackEntries(const std::string& path, const std::vector<ListedEntry>& entries,
                                                 const ToolRunOptions& bounds) {
  std::vector<UnpackedEntry> unpacked;
  if (entries.empty()) return unpacked;
  std::vector<uint64_t> indexes;
  uint64_t total = 0;
  for (const ListedEntry& entry : entries) {
    indexes.push_back(entry.index);
    total += entry.size;
  }
  size_t current = 0;     // the entry being written
  Status stored;          // why the data could not be kept
  ToolRunOptions options = bounds;
  options.capture_stdout = true;
  options.capture_stderr = false;
  options.capture_limit = 0;
  options.output_bound = total;  // more than the listing says is a mismatch
  // unar writes files where it runs unless told otherwise: never let that
  // be the upload directory.
  options.working_dir = ScratchDirectory();
  // Chunks need not match entries. With sizes 5 and 3, a chunk of 6 bytes fills the first file and
  // puts 1 byte in the second, leaving room for 2.
  options.output_sink = [&](std::string_view data) {
    while (!data.empty()) {
      if (current >= entries.size()) return false;
      // A file is made only when its entry's first byte arrives; equal counts mean the current
      // entry has none yet.
      if (unpacked.size() == current) {
        Result<ScratchFile> made = MakeScratchFile();
        if (!made.ok()) {
          stored = made.status();
          return false;
        }
        unpacked.push_back(UnpackedEntry{std::move(*made), entries[current].name});
      }
      ScratchFile& file = unpacked.back().file;
      const uint64_t room = entries[current].size - file.size;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(room, data.size()));
      if (Status written = AppendToScratch(file, data.substr(0, take)); !written.ok()) {
        stored = written;
        return false;
      }
      data.remove_prefix(take);
      if (file.size == entries[current].size) ++current;
    }
    return true;
  };
  const Result<ToolRunResult> ran = RunChild(ArchiveUnpackCommand(path, indexes), options);
  if (!ran.ok()) return ran.status();
  // Looked at before the run's own outcome, so that a scratch file failure is reported as itself
  // and not as a failure of unar.
  if (!stored.ok()) return stored;
  const ToolRunResult& run = *ran;
  if (!run.stopped_by.empty()) return Status::Error("unar stopped at its " + run.stopped_by);
  if (!run.ExitedWith(0)) {
    return Status::Error(run.signal != 0 ? "unar ended by signal " + std::to_string(run.signal)
                                         : "unar exit code " + std::to_string(run.exit_code));
  }
  // With sizes 5 and 3, 7 bytes leave `current` at 1, which is refused even after exit code 0.
  if (current != entries.size() || run.output_bytes != total) {
    return Status::Error("unar wrote " + std::to_string(run.output_bytes) + " of the " + std::to_string(total) +
                         " bytes listed");
  }
  return unpacked;
}

}  // namespace qelmo
