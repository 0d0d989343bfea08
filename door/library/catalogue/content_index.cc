/*
 * Keeps a SQLite index of the files in the area directories by the SHA-256 of their contents, and
 * uses it to tell whether the same contents are on the board already. A row carries the file's
 * stamp (size, times, inode); while the stamp on disk equals it, the digest is taken as current
 * and the file is not read again. Single files come in through RecordFile, RecordUnlessCopy and
 * SeeFile, whole directories through ReadDirectoryRows, PlanRefresh, ApplyPlan and RecordHashed,
 * in that order. Other nodes may write the same tables meanwhile, so files are hashed outside
 * write transactions, and rows found stale by an earlier read are deleted only if their stamp is
 * still the one read.
 */
#include "door/library/catalogue/content_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "common/text_util.h"
#include "door/library/catalogue/offered_files.h"
#include "platform/dos_path.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

// name_key is the upper-cased name, so a directory holds one row per name whatever its case, and
// name keeps the spelling on disk. The index on sha256 is not unique: several files may share
// their contents.
constexpr std::string_view kSchemaSteps[] = {
    // 1: the directories, their files, and the lookup by contents. A
    // directory's path is kept once, so a row is short and a board of
    // small files builds fast.
    "CREATE TABLE content_dirs ("
    " id INTEGER PRIMARY KEY,"
    " dir TEXT NOT NULL UNIQUE,"
    " area TEXT NOT NULL);"
    "CREATE TABLE content_files ("
    " dir_id INTEGER NOT NULL,"
    " name_key TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL,"
    " ctime_ns INTEGER NOT NULL,"
    " inode INTEGER NOT NULL,"
    " sha256 BLOB NOT NULL CHECK (length(sha256) = 32),"
    " PRIMARY KEY (dir_id, name_key)) WITHOUT ROWID;"
    "CREATE INDEX content_files_by_sha256 ON content_files (sha256);",
};

// A second write for the same directory and key replaces the whole row, spelling included.
// Parameters 4 to 7 must stay in the order BindStamp fills them.
constexpr char kUpsert[] =
    "INSERT INTO content_files (dir_id, name_key, name, size, mtime_ns, ctime_ns, inode, sha256)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
    " ON CONFLICT (dir_id, name_key) DO UPDATE SET name = excluded.name, size = excluded.size,"
    " mtime_ns = excluded.mtime_ns, ctime_ns = excluded.ctime_ns, inode = excluded.inode,"
    " sha256 = excluded.sha256";

// Drops a row only while it still holds the stamp it was read with: a row
// another node wrote since then stays.
constexpr char kDropIfUnchanged[] =
    "DELETE FROM content_files WHERE dir_id = ?1 AND name_key = ?2 AND size = ?3 AND mtime_ns = ?4"
    " AND ctime_ns = ?5 AND inode = ?6";

// Deletes whatever the row holds now, for callers that have just looked at the disk and have no
// row stamp to compare.
constexpr char kDrop[] = "DELETE FROM content_files WHERE dir_id = ?1 AND name_key = ?2";

// ScanCandidates reads these columns by number, the stamp from column 5 on. No order is asked for,
// so which of several equal copies comes first is not fixed.
constexpr char kCandidates[] =
    "SELECT d.dir, d.area, f.dir_id, f.name_key, f.name, f.size, f.mtime_ns, f.ctime_ns, f.inode"
    " FROM content_files f JOIN content_dirs d ON d.id = f.dir_id WHERE f.sha256 = ?1";

std::span<const uint8_t> Bytes(const Sha256Digest& digest) { return digest.bytes; }

// Expects size, mtime_ns, ctime_ns and inode in four neighbouring columns starting at `first`;
// each SELECT here that reads a stamp lists them so. The cast restores the inode's bits that
// BindStamp stored as signed.
FileStamp StampColumns(const SqliteStatement& s, int first) {
  return FileStamp{s.Int(first), s.Int(first + 1), s.Int(first + 2), static_cast<uint64_t>(s.Int(first + 3))};
}

// Fills four parameters from `first` on: 4 to 7 in kUpsert, 3 to 6 in kDropIfUnchanged. The order
// is that of StampColumns.
void BindStamp(SqliteStatement& s, int first, const FileStamp& stamp) {
  s.BindInt(first, stamp.size);
  s.BindInt(first + 1, stamp.mtime_ns);
  s.BindInt(first + 2, stamp.ctime_ns);
  s.BindInt(first + 3, static_cast<int64_t>(stamp.inode));  // the bits kept; compared only for equality
}

// A name the door can offer from an area directory.
bool Offered(std::string_view name) { return IsPlainDosFileName(name) && !IsNeverOffered(name); }

// A name with these characters is a pattern rather than one file, so it can be neither a row's key
// nor a name to look up.
bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

Status CheckName(std::string_view name) {
  if (!IsPlainDosFileName(name) || HasWildcard(name)) {
    return Status::Error("\"" + std::string(name) + "\" is not a plain file name");
  }
  return Status::Ok();
}

// When `work` fails, the function leaves without Commit and hands back the error of `work`. Since
// it begins a transaction itself, `work` calls helpers that begin none, such as UpsertIn and
// DropCandidates, and not RecordFile.
Status InWriteTransaction(SqliteDb& db, const std::function<Status()>& work) {
  Result<SqliteTransaction> transaction = SqliteTransaction::Begin(db, SqliteTransaction::Kind::kWrite);
  if (!transaction.ok()) return transaction.status();
  if (Status s = work(); !s.ok()) return s;
  return transaction->Commit();
}

// The id of `where`'s directory; 0 when it has none and `create` is false.
// With `create`, a new directory gets its row and a relabelled one its new
// area; the caller holds the write transaction then.
Result<int64_t> DirectoryId(SqliteDb& db, const AreaDirectory& where, bool create) {
  Result<SqliteStatement> select = db.Prepare("SELECT id, area FROM content_dirs WHERE dir = ?1");
  if (!select.ok()) return select.status();
  select->BindText(1, where.host_dir);
  Result<bool> row = select->Step();
  if (!row.ok()) return row.status();
  if (*row) {
    const int64_t id = select->Int(0);
    // Both columns are read before the Reset below, which ends the row they belong to. The lookup
    // is then finished before the UPDATE touches the same table.
    const bool relabel = create && select->Text(1) != where.area;
    select->Reset();
    if (relabel) {
      Result<SqliteStatement> update = db.Prepare("UPDATE content_dirs SET area = ?2 WHERE id = ?1");
      if (!update.ok()) return update.status();
      update->BindInt(1, id);
      update->BindText(2, where.area);
      if (Status s = update->Run(); !s.ok()) return s;
    }
    return id;
  }
  // Zero can stand for "none" because SQLite numbers new rows of an INTEGER PRIMARY KEY from 1 in
  // an empty table.
  if (!create) return int64_t{0};
  Result<SqliteStatement> insert = db.Prepare("INSERT INTO content_dirs (dir, area) VALUES (?1, ?2)");
  if (!insert.ok()) return insert.status();
  insert->BindText(1, where.host_dir);
  insert->BindText(2, where.area);
  if (Status s = insert->Run(); !s.ok()) return s;
  // `id` is the table's INTEGER PRIMARY KEY and so the same as its rowid, which makes the last
  // insert's rowid the new directory's id.
  return db.LastInsertId();
}

// Writes one row; the caller holds the write transaction.
Status Upsert(SqliteStatement& upsert, int64_t dir_id, std::string_view name, const HashedFile& hashed) {
  upsert.BindInt(1, dir_id);
  // The key is derived here from the name, so "Readme.txt" is stored under "README.TXT". Lookups
  // and deletes by name must upper-case in the same way to meet the row.
  upsert.BindText(2, UpperCased(name));
  upsert.BindText(3, name);
  BindStamp(upsert, 4, hashed.stamp);
  upsert.BindBlob(8, Bytes(hashed.digest));
  return upsert.Run();
}

// Creates or relabels the directory's row first, since the file's row needs its id. The caller
// holds the write transaction, so both writes are committed together or not at all.
Status UpsertIn(SqliteDb& db, const AreaDirectory& where, std::string_view name, const HashedFile& hashed) {
  Result<int64_t> id = DirectoryId(db, where, true);
  if (!id.ok()) return id.status();
  Result<SqliteStatement> upsert = db.Prepare(kUpsert);
  if (!upsert.ok()) return upsert.status();
  return Upsert(*upsert, *id, name, hashed);
}

// One row with the same digest, on its way to a verdict. `file` is what a caller gets back; the
// other fields find the row again, to delete or rewrite it. `stamp` is the row's stamp, not the
// one on disk.
struct Candidate {
  IndexedFile file;
  AreaDirectory where;
  int64_t dir_id = 0;
  std::string key;
  FileStamp stamp;
};

// What stat() says about a row's file. kChanged means only that the stamp differs; the contents
// may still be the same, which Rehash finds out.
enum class OnDisk { kSame, kChanged, kGone, kUnreadable };

OnDisk Check(const Candidate& candidate) {
  struct stat st;
  if (stat(candidate.file.host_path.c_str(), &st) != 0) {
    // Only a missing file or path component counts as gone. After another error, such as denied
    // access, the file may still exist, so its row must not be dropped.
    return errno == ENOENT || errno == ENOTDIR ? OnDisk::kGone : OnDisk::kUnreadable;
  }
  // Something else now stands under the name, a directory for example, so the file that was
  // indexed is gone.
  if (!S_ISREG(st.st_mode)) return OnDisk::kGone;
  return StampOf(st) == candidate.stamp ? OnDisk::kSame : OnDisk::kChanged;
}

// The candidates for `digest`, each checked by stat() alone: the first
// that holds goes to *found (and the scan stops there), the changed ones
// to *changed, the vanished ones to *gone.
Status ScanCandidates(SqliteDb& db, const Sha256Digest& digest, const CopyQuery& query,
                      std::optional<IndexedFile>* found, std::vector<Candidate>* changed,
                      std::vector<Candidate>* gone) {
  Result<SqliteStatement> select = db.Prepare(kCandidates);
  if (!select.ok()) return select.status();
  select->BindBlob(1, Bytes(digest));
  for (;;) {
    Result<bool> row = select->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    Candidate c;
    c.where.host_dir = std::string(select->Text(0));
    c.where.area = std::string(select->Text(1));
    c.dir_id = select->Int(2);
    c.key = std::string(select->Text(3));
    c.file.name = std::string(select->Text(4));
    c.file.area = c.where.area;
    c.file.host_path = JoinHost(c.where.host_dir, c.file.name);
    c.stamp = StampColumns(*select, 5);
    c.file.size = c.stamp.size;
    // Candidates the query excludes are passed over before the stat(), so they end up in none of
    // the three results and their rows stay untouched.
    if (!query.skip_host_path.empty() && c.file.host_path == query.skip_host_path) continue;
    if (query.counts && !query.counts(c.file)) continue;
    switch (Check(c)) {
      case OnDisk::kSame:
        *found = std::move(c.file);
        // Rows after this one are not looked at, but the changed and gone ones met before it are
        // still in the caller's lists.
        return Status::Ok();
      case OnDisk::kChanged:
        changed->push_back(std::move(c));
        break;
      case OnDisk::kGone:
        gone->push_back(std::move(c));
        break;
      case OnDisk::kUnreadable:
        break;  // the door could not send it either
    }
  }
  return Status::Ok();
}

// The caller holds the write transaction.
Status DropCandidates(SqliteDb& db, const std::vector<Candidate>& rows) {
  // An empty list is normal: RecordUnlessCopy calls this on each attempt, whether or not anything
  // vanished.
  if (rows.empty()) return Status::Ok();
  Result<SqliteStatement> drop = db.Prepare(kDropIfUnchanged);
  if (!drop.ok()) return drop.status();
  for (const Candidate& c : rows) {
    drop->BindInt(1, c.dir_id);
    drop->BindText(2, c.key);
    BindStamp(*drop, 3, c.stamp);
    if (Status s = drop->Run(); !s.ok()) return s;
  }
  return Status::Ok();
}

// Hashes the changed candidates again and records what they hold now; the
// first whose contents still match is the copy.
Result<std::optional<IndexedFile>> Rehash(SqliteDb& db, FileHasher& hasher, const Sha256Digest& digest,
                                          std::vector<Candidate>& changed) {
  // Must run outside a write transaction: reading files can take long, and RecordFile and
  // InWriteTransaction each begin their own. Candidates after the first match are not read and
  // keep their old rows.
  for (Candidate& c : changed) {
    HashFailure failure = HashFailure::kNone;
    Result<HashedFile> hashed = hasher.Hash(c.file.host_path, &failure);
    if (!hashed.ok()) {
      if (failure == HashFailure::kMissing) {
        // The guarded delete leaves the row alone if another node has recorded a new file under
        // that name since the scan.
        if (Status s = InWriteTransaction(db, [&] { return DropCandidates(db, {c}); }); !s.ok()) return s;
      }
      // A file that exists but could not be hashed proves nothing either way, so its row stays and
      // the search goes on.
      continue;
    }
    // Recorded before the comparison, so the row is brought up to date even when the contents turn
    // out to be different.
    if (Status s = RecordFile(db, c.where, c.file.name, *hashed); !s.ok()) return s;
    if (hashed->digest == digest) {
      // The size set by ScanCandidates came from the old row; the caller should get that of the
      // file just read.
      c.file.size = hashed->stamp.size;
      return std::optional<IndexedFile>(std::move(c.file));
    }
  }
  return std::optional<IndexedFile>();
}

}  // namespace

const SchemaModule kContentIndexSchema = {"content_index", kSchemaSteps};

Result<AreaDirectory> ResolveArea(std::string_view area) {
  std::string host;
  if (!ResolveDosPath(area, &host).ok()) {
    std::string fix;
    // The hint about the drive variable is added only for an area that begins with a drive, such
    // as "C:\FILES"; other paths get the plain message.
    if (area.size() >= 2 && area[1] == ':') fix = " (is QELMO_DRIVE_" + std::string(1, FoldAscii(area[0])) + " set?)";
    return Status::DosError(kDosPathNotFound, "the area " + std::string(area) + " cannot be reached" + fix);
  }
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // host_dir is the unique key of content_dirs, so trailing slashes are cut first: "/srv/files/"
  // and "/srv/files" must not become two directories. The root "/" keeps its slash.
  return AreaDirectory{std::string(area), host};
}

// Goes from cheap to costly: a candidate with an unchanged stamp settles the question without
// reading a file, and only when there is none are the changed ones hashed. An empty optional means
// that no copy was found.
Result<std::optional<IndexedFile>> FindCopy(SqliteDb& db, FileHasher& hasher, const Sha256Digest& digest,
                                            const CopyQuery& query) {
  std::optional<IndexedFile> found;
  std::vector<Candidate> changed;
  std::vector<Candidate> gone;
  if (Status s = ScanCandidates(db, digest, query, &found, &changed, &gone); !s.ok()) return s;
  // The write lock is taken only when there are rows to delete, so an ordinary lookup just reads.
  if (!gone.empty()) {
    if (Status s = InWriteTransaction(db, [&] { return DropCandidates(db, gone); }); !s.ok()) return s;
  }
  if (found) return found;
  return Rehash(db, hasher, digest, changed);
}

// Replaces an existing row for the name. The name is checked before the transaction begins, so a
// bad one costs no lock.
Status RecordFile(SqliteDb& db, const AreaDirectory& where, std::string_view name, const HashedFile& hashed) {
  if (Status s = CheckName(name); !s.ok()) return s;
  return InWriteTransaction(db, [&] { return UpsertIn(db, where, name, hashed); });
}

// Returns the copy when there is one, and an empty optional once the file itself has been
// recorded. Scan and insert share one write transaction: of two nodes bringing the same contents
// at once, the second sees the first one's row instead of both finding no copy.
Result<std::optional<IndexedFile>> RecordUnlessCopy(SqliteDb& db, FileHasher& hasher, const AreaDirectory& where,
                                                    std::string_view name, const HashedFile& hashed,
                                                    const CopyQuery& query) {
  if (Status s = CheckName(name); !s.ok()) return s;
  CopyQuery own = query;
  // Without this, an earlier row for the same path would be reported as the file's own copy. It
  // replaces any skip_host_path the caller set.
  own.skip_host_path = JoinHost(where.host_dir, name);
  // Say one candidate has changed. The first attempt records nothing, and Rehash gives that row
  // its new digest. If this differs from ours, the second attempt no longer selects the row and
  // records the file. The limit stops the loop when files keep changing between attempts.
  for (int attempt = 0; attempt < kDigestTries; ++attempt) {
    std::optional<IndexedFile> found;
    std::vector<Candidate> changed;
    std::vector<Candidate> gone;
    Status s = InWriteTransaction(db, [&]() -> Status {
      if (Status t = ScanCandidates(db, hashed.digest, own, &found, &changed, &gone); !t.ok()) return t;
      if (Status t = DropCandidates(db, gone); !t.ok()) return t;
      // Returning Ok here still commits the deletes above; the insert is left out because a
      // changed candidate may yet prove to be the copy.
      if (found || !changed.empty()) return Status::Ok();
      return UpsertIn(db, where, name, hashed);
    });
    if (!s.ok()) return s;
    if (found) return found;
    if (changed.empty()) return std::optional<IndexedFile>();  // recorded
    // Undecided until the changed candidates are read again, which must
    // not happen under the write lock.
    Result<std::optional<IndexedFile>> copy = Rehash(db, hasher, hashed.digest, changed);
    if (!copy.ok() || copy->has_value()) return copy;
  }
  // Reached when each attempt ended with changed candidates and no match among them; the file has
  // not been recorded.
  return Status::DosError(kDosSharingViolation, JoinHost(where.host_dir, name) +
                                                    ": the board's files with the same contents kept changing");
}

Status ForgetFile(SqliteDb& db, const AreaDirectory& where, std::string_view name) {
  return InWriteTransaction(db, [&]() -> Status {
    // Asked without `create`, so forgetting a file in an unknown directory adds no directory row.
    // It finds id 0 and succeeds with nothing to do.
    Result<int64_t> id = DirectoryId(db, where, false);
    if (!id.ok()) return id.status();
    if (*id == 0) return Status::Ok();
    Result<SqliteStatement> drop = db.Prepare(kDrop);
    if (!drop.ok()) return drop.status();
    drop->BindInt(1, *id);
    drop->BindText(2, UpperCased(TrimRight(name)));
    return drop->Run();
  });
}

// Brings the row for one name in line with the disk. Each path ends with the row confirmed,
// rewritten or removed, or with an error. The file is read only when the stored spelling or stamp
// differs from the disk.
Result<SeenOutcome> SeeFile(SqliteDb& db, FileHasher& hasher, const AreaDirectory& where, std::string_view name) {
  if (HasWildcard(name)) return Status::Error("\"" + std::string(name) + "\" is not a plain file name");
  // The outcome is reported only after the delete went through; otherwise the caller gets the
  // database error. A name that never had a row gives the same outcome.
  auto forget = [&](SeenOutcome outcome) -> Result<SeenOutcome> {
    if (Status s = ForgetFile(db, where, name); !s.ok()) return s;
    return outcome;
  };
  if (!Offered(TrimRight(name))) return forget(SeenOutcome::kNotOffered);
  // The entry the door's lookups find for this name, in whatever spelling.
  DirSearch search;
  DirEntry entry;
  if (!FindFirst(search, entry, where.host_dir, TrimRight(name), 0).ok()) return forget(SeenOutcome::kDropped);
  // From here on the spelling found on disk counts, not the caller's: host paths may be
  // case-sensitive, and the row stores this name.
  const std::string disk_name = TrimRight(entry.name);
  const std::string host_path = JoinHost(where.host_dir, disk_name);
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return forget(SeenOutcome::kDropped);
  Result<SqliteStatement> select = db.Prepare(
      "SELECT f.name, f.size, f.mtime_ns, f.ctime_ns, f.inode FROM content_files f"
      " JOIN content_dirs d ON d.id = f.dir_id WHERE d.dir = ?1 AND f.name_key = ?2");
  if (!select.ok()) return select.status();
  select->BindText(1, where.host_dir);
  select->BindText(2, UpperCased(disk_name));
  Result<bool> row = select->Step();
  if (!row.ok()) return row.status();
  // The spelling must match as well as the stamp: after a rename from readme.txt to README.TXT the
  // key is the same, but the stored name would lead to a wrong host path.
  const bool holds = *row && select->Text(0) == disk_name && StampColumns(*select, 1) == StampOf(st);
  // Ends the read before the hashing, which may take long, and before RecordFile writes to the
  // same table.
  select->Reset();
  if (holds) return SeenOutcome::kUnchanged;
  HashFailure failure = HashFailure::kNone;
  Result<HashedFile> hashed = hasher.Hash(host_path, &failure);
  if (!hashed.ok()) {
    // A file that is there but cannot be read is an error and keeps its row; only one that
    // vanished since the stat() is forgotten.
    if (failure != HashFailure::kMissing) return hashed.status();
    return forget(SeenOutcome::kDropped);
  }
  if (Status s = RecordFile(db, where, disk_name, *hashed); !s.ok()) return s;
  return SeenOutcome::kHashed;
}

Result<DirectoryRows> ReadDirectoryRows(SqliteDb& db, const AreaDirectory& where) {
  DirectoryRows rows;
  Result<SqliteStatement> select = db.Prepare(
      "SELECT d.area, f.name_key, f.name, f.size, f.mtime_ns, f.ctime_ns, f.inode FROM content_files f"
      " JOIN content_dirs d ON d.id = f.dir_id WHERE d.dir = ?1");
  if (!select.ok()) return select.status();
  select->BindText(1, where.host_dir);
  for (;;) {
    Result<bool> row = select->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    // `dir` is unique, so the rows share one area and the first gives it. With no rows the area
    // stays empty, which PlanRefresh allows for.
    if (rows.by_key.empty()) rows.area = std::string(select->Text(0));
    rows.by_key.emplace(std::string(select->Text(1)), KnownRow{std::string(select->Text(2)), StampColumns(*select, 3)});
  }
  return rows;
}

// Compares the directory listing with the rows read before and decides what to hash, drop or
// relabel. It writes nothing, so the plan can be out of date when applied; that is why it carries
// the stamps.
RefreshPlan PlanRefresh(const AreaDirectory& where, const DirectoryRows& rows, bool rehash_all) {
  RefreshPlan plan;
  std::vector<StampedName> listing;
  if (Status s = ListFileStamps(where.host_dir, &listing, &plan.directory_exists); !s.ok()) {
    // Returned with `gone` still empty: a listing that failed must not make the rows look like
    // deleted files.
    plan.directory_error = s;
    return plan;
  }
  // One entry per name as the door matches names: the first in FindFirst's
  // order.
  std::unordered_map<std::string, size_t> chosen;
  chosen.reserve(listing.size());
  for (size_t i = 0; i < listing.size(); ++i) {
    // A name the door does not offer never enters `chosen`, so a row it may still have lands in
    // `gone` below.
    if (!Offered(listing[i].name)) continue;
    auto [it, added] = chosen.emplace(UpperCased(listing[i].name), i);
    // On a case-sensitive host "a.txt" and "A.TXT" can both exist under the key "A.TXT". Only one
    // can have the row, and it has to be the file a lookup by that name would open.
    if (!added && ListedBefore(listing[i].name, listing[it->second].name)) it->second = i;
  }
  // With no rows the stored area is unknown and there is nothing to compare. DirectoryId sets the
  // area anyway when the next file is recorded.
  plan.relabel = !rows.by_key.empty() && rows.area != where.area;
  for (const auto& [key, index] : chosen) {
    const StampedName& file = listing[index];
    ++plan.files;
    auto row = rows.by_key.find(key);
    if (row != rows.by_key.end() && !rehash_all && row->second.name == file.name && row->second.stamp == file.stamp) {
      ++plan.unchanged;
      continue;
    }
    plan.to_hash.push_back(PendingHash{file.name, file.stamp});
  }
  for (const auto& [key, row] : rows.by_key) {
    // The row's stamp goes along so that ApplyPlan can spare a row rewritten after it was read.
    if (chosen.find(key) == chosen.end()) plan.gone.push_back(GoneRow{key, row.stamp});
  }
  return plan;
}

// Returns the number of rows really deleted, which can be lower than plan.gone.size(). The files
// in plan.to_hash are left to the caller.
Result<int64_t> ApplyPlan(SqliteDb& db, const AreaDirectory& where, const RefreshPlan& plan) {
  if (plan.gone.empty() && !plan.relabel) return int64_t{0};
  int64_t dropped = 0;
  Status s = InWriteTransaction(db, [&]() -> Status {
    // `relabel` doubles as the `create` argument, which is what makes DirectoryId write the new
    // area. Without it the id is just looked up.
    Result<int64_t> id = DirectoryId(db, where, plan.relabel);
    if (!id.ok()) return id.status();
    if (*id == 0) return Status::Ok();
    Result<SqliteStatement> drop = db.Prepare(kDropIfUnchanged);
    if (!drop.ok()) return drop.status();
    for (const GoneRow& row : plan.gone) {
      drop->BindInt(1, *id);
      drop->BindText(2, row.key);
      BindStamp(*drop, 3, row.stamp);
      if (Status d = drop->Run(); !d.ok()) return d;
      // Adds 1 for a deleted row and 0 for one whose stamp no longer matches.
      dropped += db.Changes();
    }
    return Status::Ok();
  });
  if (!s.ok()) return s;
  return dropped;
}

// Writes a batch in one transaction, so an error part way leaves none of it. The hashing must be
// done beforehand; under the lock there is only a stat() for each vanished file.
Status RecordHashed(SqliteDb& db, std::span<const HashedEntry> entries) {
  if (entries.empty()) return Status::Ok();
  return InWriteTransaction(db, [&]() -> Status {
    Result<SqliteStatement> upsert = db.Prepare(kUpsert);
    if (!upsert.ok()) return upsert.status();
    Result<SqliteStatement> drop = db.Prepare(kDrop);
    if (!drop.ok()) return drop.status();
    // Keyed by the pointer, so entries that share an AreaDirectory need one lookup: a batch of 512
    // from RefreshArea asks for its id once. The pointed-to objects must outlive the call.
    std::map<const AreaDirectory*, int64_t> ids;
    for (const HashedEntry& entry : entries) {
      auto known = ids.find(entry.where);
      if (known == ids.end()) {
        Result<int64_t> id = DirectoryId(db, *entry.where, true);
        if (!id.ok()) return id.status();
        known = ids.emplace(entry.where, *id).first;
      }
      if (!entry.gone) {
        if (Status s = Upsert(*upsert, known->second, entry.name, entry.hashed); !s.ok()) return s;
        continue;
      }
      // Back again already (a new file under the name): its own check
      // records it.
      struct stat st;
      if (stat(JoinHost(entry.where->host_dir, entry.name).c_str(), &st) == 0) continue;
      drop->BindInt(1, known->second);
      drop->BindText(2, UpperCased(entry.name));
      if (Status s = drop->Run(); !s.ok()) return s;
    }
    return Status::Ok();
  });
}

// Rows of vanished files go first, then the files to read are hashed and written in batches. After
// an error the batches already committed stay, and the next refresh finds those files unchanged.
Result<RefreshCounts> RefreshArea(SqliteDb& db, FileHasher& hasher, const AreaDirectory& where, bool rehash_all) {
  Result<DirectoryRows> rows = ReadDirectoryRows(db, where);
  if (!rows.ok()) return rows.status();
  const RefreshPlan plan = PlanRefresh(where, *rows, rehash_all);
  if (!plan.directory_error.ok()) return plan.directory_error;
  Result<int64_t> dropped = ApplyPlan(db, where, plan);
  if (!dropped.ok()) return dropped.status();
  RefreshCounts counts;
  counts.files = plan.files;
  counts.unchanged = plan.unchanged;
  counts.dropped = *dropped;
  std::vector<HashedEntry> batch;
  auto flush = [&]() -> Status {
    Status s = RecordHashed(db, batch);
    batch.clear();
    return s;
  };
  for (const PendingHash& pending : plan.to_hash) {
    HashedEntry entry;
    // The batch keeps a pointer to the caller's `where`, which is good for as long as this call
    // runs.
    entry.where = &where;
    entry.name = pending.name;
    HashFailure failure = HashFailure::kNone;
    Result<HashedFile> hashed = hasher.Hash(JoinHost(where.host_dir, pending.name), &failure);
    if (hashed.ok()) {
      entry.hashed = *hashed;
      ++counts.hashed;
      counts.bytes_hashed += hashed->stamp.size;
    } else if (failure == HashFailure::kMissing) {
      // The file vanished between the listing and the hashing. The entry still joins the batch, so
      // that RecordHashed removes an old row for the name.
      entry.gone = true;
      ++counts.dropped;
    } else {
      ++counts.failed;
      counts.problems.push_back(hashed.status().reason());
      // One unreadable file does not stop the refresh: it is counted and its reason kept, and a
      // row it already has stays as it was.
      continue;
    }
    batch.push_back(std::move(entry));
    // The write lock is held only while a batch is stored, so other nodes can write between
    // batches. With 1300 files hashed, the writes are 512, 512 and 276.
    if (batch.size() >= 512) {
      if (Status s = flush(); !s.ok()) return s;
    }
  }
  // Stores the remainder; with an empty batch RecordHashed returns at once without a transaction.
  if (Status s = flush(); !s.ok()) return s;
  return counts;
}

// Removes each directory that is not in `keep`, with its files, and returns the number of file
// rows deleted. An empty `keep` empties the index.
Result<int64_t> DropOtherDirectories(SqliteDb& db, std::span<const AreaDirectory> keep) {
  int64_t dropped = 0;
  Status s = InWriteTransaction(db, [&]() -> Status {
    // The list goes into a table of this connection so that it can have any length. It is emptied
    // first because the table outlives the call.
    if (Status t = db.Exec("CREATE TEMP TABLE IF NOT EXISTS kept_dirs (dir TEXT PRIMARY KEY); DELETE FROM kept_dirs");
        !t.ok()) {
      return t;
    }
    // OR IGNORE because two areas may resolve to the same host directory, and `dir` is the primary
    // key.
    Result<SqliteStatement> add = db.Prepare("INSERT OR IGNORE INTO kept_dirs (dir) VALUES (?1)");
    if (!add.ok()) return add.status();
    for (const AreaDirectory& where : keep) {
      add->BindText(1, where.host_dir);
      if (Status t = add->Run(); !t.ok()) return t;
    }
    // The files must go before their directories: this subquery finds their ids through
    // content_dirs, and those rows are deleted next.
    if (Status t = db.Exec("DELETE FROM content_files WHERE dir_id IN"
                           " (SELECT id FROM content_dirs WHERE dir NOT IN (SELECT dir FROM kept_dirs))");
        !t.ok()) {
      return t;
    }
    // Read at once, because the next DELETE replaces the count with the number of directories.
    dropped = db.Changes();
    if (Status t = db.Exec("DELETE FROM content_dirs WHERE dir NOT IN (SELECT dir FROM kept_dirs)"); !t.ok()) {
      return t;
    }
    return db.Exec("DELETE FROM kept_dirs");
  });
  if (!s.ok()) return s;
  return dropped;
}

// Loads the whole index into memory, ordered by directory and then by upper-cased name, without
// checking the disk; a row may describe a file that has since changed or gone.
Result<std::vector<IndexRow>> ListIndex(SqliteDb& db) {
  Result<SqliteStatement> select = db.Prepare(
      "SELECT d.dir, f.name, d.area, f.size, f.mtime_ns, f.ctime_ns, f.inode, f.sha256 FROM content_files f"
      " JOIN content_dirs d ON d.id = f.dir_id ORDER BY d.dir, f.name_key");
  if (!select.ok()) return select.status();
  std::vector<IndexRow> rows;
  for (;;) {
    Result<bool> row = select->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    IndexRow r;
    r.file.name = std::string(select->Text(1));
    r.file.area = std::string(select->Text(2));
    r.file.host_path = JoinHost(std::string(select->Text(0)), r.file.name);
    r.stamp = StampColumns(*select, 3);
    r.file.size = r.stamp.size;
    const std::span<const uint8_t> blob = select->Blob(7);
    // The copy goes into an array of fixed size, so a blob of another length is passed over and
    // leaves the digest as IndexRow made it.
    if (blob.size() == r.digest.bytes.size()) std::copy(blob.begin(), blob.end(), r.digest.bytes.begin());
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace qelmo
