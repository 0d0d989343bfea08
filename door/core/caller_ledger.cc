/*
 * Keeps running transfer totals per caller in one SQLite table, so that they last from one call to
 * the next. A caller's number and name are first made into a key, and a connection is opened that
 * brings the table with it; reading then gives the figures as they stand, and adding puts one
 * transfer on top of them. The sums are made inside the database, not from figures read earlier,
 * so several processes can add to the same row. Days are compared as text, so reading and writing
 * must format them alike.
 */
#include "door/core/caller_ledger.h"

#include <cstdio>

#include "common/text_util.h"

namespace qelmo {
namespace {

// A caller without a number is stored as kNoUserNumber, not NULL: SQLite holds NULLs to be
// distinct, so the conflict on the key that AddToLedger relies on would not arise. The empty
// default of k_today_date equals no formatted day.
constexpr std::string_view kSchemaSteps[] = {
    // 1: one row per caller. The name as last shown is kept for the sysop
    // who looks into the file; the key is its upper-cased form.
    "CREATE TABLE caller_ledger ("
    " user_number INTEGER NOT NULL,"
    " name_key TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " uploads INTEGER NOT NULL DEFAULT 0,"
    " downloads INTEGER NOT NULL DEFAULT 0,"
    " upload_k INTEGER NOT NULL DEFAULT 0,"
    " download_k INTEGER NOT NULL DEFAULT 0,"
    " k_today INTEGER NOT NULL DEFAULT 0,"
    " k_today_date TEXT NOT NULL DEFAULT '',"
    " updated TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY (user_number, name_key)) WITHOUT ROWID;",
};

std::string Stamp(const WallTime& t) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

}  // namespace

// The extern declaration in the header gives this const external linkage; a const at namespace
// level would otherwise be local to its file.
const SchemaModule kCallerLedgerSchema{"caller_ledger", kSchemaSteps};

std::optional<LedgerKey> LedgerKeyOf(std::optional<int32_t> user_number, std::string_view name) {
  LedgerKey key;
  // Trimming comes before the test for an empty name, so a name of blanks counts as none. "  JANE
  // caller " and "Jane Caller" give the same key; the number 0 is a number like others.
  key.name_key = UpperCased(Trim(name));
  if (user_number) key.user_number = *user_number;
  if (key.name_key.empty() && key.user_number == kNoUserNumber) return std::nullopt;
  return key;
}

std::string LedgerDate(const WallTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buffer;
}

Result<SqliteDb> OpenLedger(const std::string& host_path, int wait_ms) {
  DatabaseOptions options;
  options.wait_ms = wait_ms;
  options.durability = DatabaseDurability::kDurable;
  // The schema goes along with each open, so whichever node comes first can make the table.
  const SchemaModule modules[] = {kCallerLedgerSchema};
  return OpenDatabase(host_path, options, modules);
}

Result<LedgerFigures> ReadLedger(SqliteDb& db, const LedgerKey& key, const WallTime& now) {
  Result<SqliteStatement> select = db.Prepare(
      "SELECT uploads, downloads, upload_k, download_k, k_today, k_today_date FROM caller_ledger"
      " WHERE user_number = ?1 AND name_key = ?2");
  if (!select.ok()) return select.status();
  select->BindInt(1, key.user_number);
  select->BindText(2, key.name_key);
  Result<bool> row = select->Step();
  if (!row.ok()) return row.status();
  LedgerFigures f;
  if (*row) {
    f.uploads = select->Int(0);
    f.downloads = select->Int(1);
    f.upload_k = select->Int(2);
    f.download_k = select->Int(3);
    // A row with 117 K dated 2024-06-01 gives k_today 0 on 2024-06-02, while download_k still
    // gives 117. The row itself is not changed; the next AddToLedger that keeps K today does that.
    if (select->Text(5) == LedgerDate(now)) f.k_today = select->Int(4);
  }
  // Step stopped on a row, which keeps the SELECT and its read lock open; Reset ends both.
  select->Reset();
  return f;
}

Status AddToLedger(SqliteDb& db, const LedgerKey& key, std::string_view name, const LedgerFields& fields,
                   const LedgerFigures& added, const WallTime& now) {
  if (!fields.any()) return Status::Ok();
  // Only the columns the ledger keeps for this caller are named: a figure
  // the host keeps is never written here, not even with a zero.
  std::string set = "name = excluded.name, updated = excluded.updated";
  // In an upsert the plain column is the stored value and `excluded` the one the INSERT brought,
  // so this adds the new to the old.
  if (fields.uploads) set += ", uploads = uploads + excluded.uploads";
  if (fields.downloads) set += ", downloads = downloads + excluded.downloads";
  if (fields.upload_k) set += ", upload_k = upload_k + excluded.upload_k";
  if (fields.download_k) set += ", download_k = download_k + excluded.download_k";
  if (fields.k_today) {
    // Both assignments see the row as it was, so the CASE compares the old day although the same
    // SET replaces it. 117 K of yesterday and 5 K now give 5; 3 K more on the same day give 8.
    set += ", k_today = CASE WHEN k_today_date = excluded.k_today_date THEN k_today + excluded.k_today"
           " ELSE excluded.k_today END, k_today_date = excluded.k_today_date";
  }
  // The write lock is taken before the row is touched. A return before Commit drops the
  // transaction, which rolls it back.
  Result<SqliteTransaction> transaction = SqliteTransaction::Begin(db, SqliteTransaction::Kind::kWrite);
  if (!transaction.ok()) return transaction.status();
  // `set` is built only from the fixed texts above; the caller's name and the figures go in as
  // bound values.
  Result<SqliteStatement> upsert = db.Prepare(
      "INSERT INTO caller_ledger (user_number, name_key, name, uploads, downloads, upload_k, download_k, k_today,"
      " k_today_date, updated) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
      " ON CONFLICT (user_number, name_key) DO UPDATE SET " + set);
  if (!upsert.ok()) return upsert.status();
  upsert->BindInt(1, key.user_number);
  upsert->BindText(2, key.name_key);
  upsert->BindText(3, name);
  // These are also the starting values of a new row, so a figure that is not kept must go in as 0:
  // with only K today kept, a first download of 117 K stores 0 downloads and 117 in k_today.
  upsert->BindInt(4, fields.uploads ? added.uploads : 0);
  upsert->BindInt(5, fields.downloads ? added.downloads : 0);
  upsert->BindInt(6, fields.upload_k ? added.upload_k : 0);
  upsert->BindInt(7, fields.download_k ? added.download_k : 0);
  upsert->BindInt(8, fields.k_today ? added.k_today : 0);
  upsert->BindText(9, fields.k_today ? LedgerDate(now) : std::string());
  upsert->BindText(10, Stamp(now));
  if (Status s = upsert->Run(); !s.ok()) return s;
  // The addition counts only once this succeeds, so its status is the result of the whole call.
  return transaction->Commit();
}

}  // namespace qelmo
