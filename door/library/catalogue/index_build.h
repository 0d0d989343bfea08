// Building the content index (content_index.h) for a whole board, as
// qelmo-index does: every area of the area table, whatever its access, and
// the upload directory, where the uploads that wait for the sysop are.
//
// The main thread plans each directory (its rows, then its listing) and
// writes the rows; `jobs` worker threads, each with its own FileHasher,
// hash the files that are new or changed, so that a board of many small
// files costs about one stat() per unchanged file and a board of large
// ones reads as fast as the disks and cores allow. Results are written in
// transactions of at most kBuildBatchRows rows or kBuildBatchMs of work,
// so a node waiting to record an upload waits a few milliseconds at most,
// and a build that is stopped keeps what it has written.
//
// After a complete run in which every directory could be read, rows of
// directories that are no longer on the board are dropped (`prune`).
#ifndef QELMO_DOOR_LIBRARY_CATALOGUE_INDEX_BUILD_H_
#define QELMO_DOOR_LIBRARY_CATALOGUE_INDEX_BUILD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/area_table.h"
#include "common/door_config.h"
#include "door/library/catalogue/content_index.h"
#include "platform/sqlite_db.h"

namespace qelmo {

inline constexpr size_t kBuildBatchRows = 2048;
inline constexpr int kBuildBatchMs = 250;

// The board's directories: each area record in file order, then the upload
// directory; each host directory once (the first area that names it gives
// its label). An area that cannot be resolved is left out with a line in
// *problems; *complete turns false then.
std::vector<AreaDirectory> BoardDirectories(const DoorConfig& config, const std::vector<AreaRecord>& records,
                                            std::vector<std::string>* problems, bool* complete);

struct BuildProgress {
  size_t areas_planned = 0;
  size_t area_count = 0;
  std::string area;  // the area being read, or "" when all are
  int64_t files = 0;
  int64_t hashed = 0;      // so far
  int64_t to_hash = 0;     // found new or changed so far
  int64_t unchanged = 0;
  int64_t dropped = 0;
  int64_t failed = 0;
  int64_t bytes_hashed = 0;
  int64_t bytes_to_hash = 0;
};

struct BuildOptions {
  int jobs = 1;             // hashing threads, at least 1
  bool rehash_all = false;  // hash every file, trusting no row
  bool prune = true;        // drop rows of directories not in `areas`
  // Called on the main thread after each directory is planned and after
  // each batch is written (often: throttle the display yourself).
  std::function<void(const BuildProgress&)> progress;
};

struct BuildReport {
  BuildProgress totals;
  int64_t pruned = 0;
  bool pruning_skipped = false;  // some directory could not be read
  std::vector<std::string> problems;  // one line each: files and directories not read
  std::vector<std::string> notes;     // directories that do not exist (their rows are dropped)
};

// Refreshes the index for `areas`. An error only when the database fails
// (what was written before stays); unreadable files and directories are
// problems in the report.
Result<BuildReport> BuildContentIndex(SqliteDb& db, std::span<const AreaDirectory> areas,
                                      const BuildOptions& options);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_INDEX_BUILD_H_
