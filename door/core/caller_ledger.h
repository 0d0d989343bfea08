// The caller ledger: the transfer counts the door keeps itself for callers
// whose host hands over none (a DOOR32.SYS, a DORINFO alone) or only some
// (WWIV's DOOR.SYS has no K today), in the table "caller_ledger" of the
// door's database (door_database.h), shared by every node.
//
// One row per caller, keyed by the host's user number and the caller's
// name as the door shows it, compared without regard to case:
// - both must match, so a number the host gives to a new caller (the old
//   one deleted) with another name starts a row of its own at zero, and a
//   caller who changes his name starts afresh too;
// - a drop file without a user number (a DORINFO) keys by the name alone
//   (number kNoUserNumber);
// - a caller with neither has no key: the door keeps no counts for him.
//
// A row holds the totals of uploads, downloads, K uploaded and K
// downloaded, and the K downloaded on one day with that day (the door's
// local date, YYYY-MM-DD): read on another day, K today is 0.
//
// AddToLedger is one write transaction (BEGIN IMMEDIATE ... COMMIT) that
// adds to the columns `fields` names and leaves every other one as it is,
// so nodes writing the same row at once never lose a count: each waits for
// the write lock through the database's busy handler. A failed call
// changes nothing (the transaction is rolled back whole), so it may simply
// be made again.
#ifndef QELMO_DOOR_CORE_CALLER_LEDGER_H_
#define QELMO_DOOR_CORE_CALLER_LEDGER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"
#include "platform/clock.h"
#include "platform/sqlite_db.h"

namespace qelmo {

extern const SchemaModule kCallerLedgerSchema;

inline constexpr int64_t kNoUserNumber = -1;

struct LedgerKey {
  int64_t user_number = kNoUserNumber;
  std::string name_key;  // the name trimmed and upper-cased
};

// The key of a caller, or nullopt when there is neither a number nor a name.
std::optional<LedgerKey> LedgerKeyOf(std::optional<int32_t> user_number, std::string_view name);

struct LedgerFigures {
  int64_t uploads = 0;
  int64_t downloads = 0;
  int64_t upload_k = 0;
  int64_t download_k = 0;
  int64_t k_today = 0;
};

// Which figures the ledger keeps for a caller: those the host does not.
struct LedgerFields {
  bool uploads = false;
  bool downloads = false;
  bool upload_k = false;
  bool download_k = false;
  bool k_today = false;
  bool any() const { return uploads || downloads || upload_k || download_k || k_today; }
};

// "2024-06-01": the day a K-today figure belongs to.
std::string LedgerDate(const WallTime& t);

// The opened database with the ledger's tables, durable (a commit survives
// a power cut), waiting up to `wait_ms` for another node's lock and never
// giving up earlier: a count is written even after the caller has gone.
Result<SqliteDb> OpenLedger(const std::string& host_path, int wait_ms = kDatabaseWaitMs);

// The caller's row as it stands at `now` (all zero when there is none);
// k_today is 0 unless the row's day is now's.
Result<LedgerFigures> ReadLedger(SqliteDb& db, const LedgerKey& key, const WallTime& now);

// Adds `added` to the row's `fields` (creating the row), K today to now's
// day (a row of another day starts again from `added.k_today`), and
// keeps `name` as the name last shown and `now` as the time of the last
// write. Nothing is written when `fields` names none.
Status AddToLedger(SqliteDb& db, const LedgerKey& key, std::string_view name, const LedgerFields& fields,
                   const LedgerFigures& added, const WallTime& now);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_CALLER_LEDGER_H_
