// The content index: the SHA-256 of every file of the board, so that an
// upload whose contents are already there can be told from a new file.
// Its tables, content_dirs and content_files, live in the door's database
// (door/core/door_database.h), shared by every node; open the database with
// kContentIndexSchema among its modules.
//
// One row per file the door can offer from an area directory: the name
// upper-cased (the door matches names without regard to case), the name as
// the directory spells it, the file's stamp (size, times, inode:
// platform/file_digest.h) and its SHA-256; each directory once in
// content_dirs, with its host path and the area it serves (its DOS path as
// the area table gives it, ending in "\"). Where a directory holds several
// spellings of one name ("a.zip" and "A.ZIP") the row is for the entry the
// door's lookups find, the first in FindFirst's order. Files the door never
// offers (offered_files.h: the lists, its working files, quarantined
// uploads), dot-files and subdirectories have no row.
//
// Rows are trusted only as far as they were seen: a file whose stamp
// differs from its row's is hashed again when it is seen, and the row of a
// file seen missing is dropped. FindCopy looks at every candidate on disk
// before it answers, so neither a file replaced by hand nor one deleted
// since the last refresh gives a wrong answer.
//
// Every function answers with an error, never with "no copy", when the
// database cannot be read or written: an upload that could not be compared
// is the caller's to hold back, not to pass. Writers take the write lock in
// short transactions only; no file is ever read while it is held.
#ifndef QELMO_DOOR_LIBRARY_CATALOGUE_CONTENT_INDEX_H_
#define QELMO_DOOR_LIBRARY_CATALOGUE_CONTENT_INDEX_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/status.h"
#include "platform/file_digest.h"
#include "platform/sqlite_db.h"

namespace qelmo {

extern const SchemaModule kContentIndexSchema;

// One area directory: the area as the area table names it and the host
// directory it resolves to.
struct AreaDirectory {
  std::string area;      // "C:\FILES\UTILS\"
  std::string host_dir;  // "/srv/bbs/FILES/UTILS"
};

// `area` (a DOS or host path) through the drive map; an error names the
// area when its drive is not mapped or a directory on the way is missing.
Result<AreaDirectory> ResolveArea(std::string_view area);

// A file of the board as the index knows it.
struct IndexedFile {
  std::string area;       // as recorded: "C:\FILES\UTILS\"
  std::string name;       // as the directory spells it: "PKZ204G.ZIP"
  std::string host_path;  // the host directory + "/" + name
  int64_t size = 0;
};

struct CopyQuery {
  // A file that is no copy of itself: the file being checked, when a
  // refresh already gave it a row.
  std::string skip_host_path;
  // Only files for which this answers true count (the areas the door's
  // table holds, say); null counts every file.
  std::function<bool(const IndexedFile&)> counts;
};

// The first file of the board with contents `digest`, each candidate
// checked on disk first: one seen missing loses its row; one whose stamp
// changed is hashed again, its row updated, and counts only when it still
// matches. Nullopt when the board holds no such file.
Result<std::optional<IndexedFile>> FindCopy(SqliteDb& db, FileHasher& hasher, const Sha256Digest& digest,
                                            const CopyQuery& query = {});

// Records `hashed`, just taken of the file `name` in `where`, as that
// file's row (replacing the row of any spelling of the name there).
Status RecordFile(SqliteDb& db, const AreaDirectory& where, std::string_view name, const HashedFile& hashed);

// For an upload: FindCopy and RecordFile as one step against the other
// nodes. The candidates are checked and, when none is a copy, the file is
// recorded in one write transaction, so two nodes taking the same contents
// at once cannot both see none. A candidate that changed since its row was
// written is hashed outside the transaction and the check runs again.
// The file itself (`where`/`name`) is never its own copy. Returns the copy
// found (nothing recorded) or nullopt (recorded).
Result<std::optional<IndexedFile>> RecordUnlessCopy(SqliteDb& db, FileHasher& hasher, const AreaDirectory& where,
                                                    std::string_view name, const HashedFile& hashed,
                                                    const CopyQuery& query = {});

// Drops the row of `name` (any spelling) in `where`: a file the door moved
// away or deleted.
Status ForgetFile(SqliteDb& db, const AreaDirectory& where, std::string_view name);

enum class SeenOutcome {
  kUnchanged,   // the row still holds
  kHashed,      // new or changed: hashed and recorded
  kDropped,     // missing (or not a regular file): its row is gone
  kNotOffered,  // a name the door never offers: no row, none kept
};

// One file seen: its row checked against the disk and mended.
Result<SeenOutcome> SeeFile(SqliteDb& db, FileHasher& hasher, const AreaDirectory& where, std::string_view name);

// Refreshing a directory takes four steps, so that the listing and the
// hashing, which may take long, hold no lock and may run on other threads:
// ReadDirectoryRows (the database), PlanRefresh (the directory, no
// database), hashing (FileHasher), then ApplyPlan and RecordHashed (the
// database). The rows are read before the directory is listed, so a row
// another node records meanwhile is never taken for a vanished file.
struct PendingHash {
  std::string name;
  FileStamp listed;  // as the directory listing saw it
};

struct KnownRow {
  std::string name;
  FileStamp stamp;
};

struct DirectoryRows {
  std::string area;  // the label the rows carry ("" for a directory without rows)
  std::unordered_map<std::string, KnownRow> by_key;  // by upper-cased name
};

Result<DirectoryRows> ReadDirectoryRows(SqliteDb& db, const AreaDirectory& where);

struct GoneRow {
  std::string key;
  FileStamp stamp;  // as read: the row is dropped only if no one has rewritten it since
};

struct RefreshPlan {
  bool directory_exists = false;
  // Why the directory could not be read (no permission, an I/O error);
  // nothing is dropped then. Ok otherwise.
  Status directory_error;
  int64_t files = 0;      // offered files in the directory
  int64_t unchanged = 0;  // of which the rows hold
  std::vector<PendingHash> to_hash;  // new, changed, or every file with rehash_all
  std::vector<GoneRow> gone;         // rows of files gone or no longer offered
  bool relabel = false;              // the rows carry another area label
};

// Lists the directory and compares it with `rows`. A directory that does
// not exist has every row gone; one that cannot be read has none gone.
RefreshPlan PlanRefresh(const AreaDirectory& where, const DirectoryRows& rows, bool rehash_all);

// Drops the gone rows and relabels the directory's rows, in one write
// transaction (none when there is nothing to do); the rows dropped.
Result<int64_t> ApplyPlan(SqliteDb& db, const AreaDirectory& where, const RefreshPlan& plan);

struct HashedEntry {
  const AreaDirectory* where = nullptr;
  std::string name;
  bool gone = false;  // vanished before it could be hashed: its row is dropped
  HashedFile hashed;  // when not gone
};

// Writes the rows of `entries` in one write transaction.
Status RecordHashed(SqliteDb& db, std::span<const HashedEntry> entries);

struct RefreshCounts {
  int64_t files = 0;
  int64_t hashed = 0;
  int64_t unchanged = 0;
  int64_t dropped = 0;
  int64_t failed = 0;  // could not be hashed (each one in problems)
  int64_t bytes_hashed = 0;
  std::vector<std::string> problems;
};

// The three steps in this thread, for one area.
Result<RefreshCounts> RefreshArea(SqliteDb& db, FileHasher& hasher, const AreaDirectory& where,
                                  bool rehash_all = false);

// Drops the rows of every directory not in `keep` (areas no longer on the
// board); the number dropped.
Result<int64_t> DropOtherDirectories(SqliteDb& db, std::span<const AreaDirectory> keep);

// Every row, ordered by directory and name: for tests and inspection.
struct IndexRow {
  IndexedFile file;
  FileStamp stamp;
  Sha256Digest digest;
};
Result<std::vector<IndexRow>> ListIndex(SqliteDb& db);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_CATALOGUE_CONTENT_INDEX_H_
