// The caller's transfer counters: what the host handed over, what the
// door's own ledger holds, what this session moved, and the one place
// every download and upload is counted.
//
// Where the host keeps a user record (EXITINFO.BBS) the record is the
// count: each transfer is added to it under its lock, as it always was,
// and the totals are read from it; the ledger is never used. Without one
// (DOOR32.SYS, DOOR.SYS, a DORINFO alone) each figure comes, field by
// field, from the drop file where the host gave it (and then only this
// session is added to it, in memory), else from the caller ledger
// (caller_ledger.h): what start-up read there plus this session, every
// transfer added to the ledger as well. A DOOR.SYS also gets its downloads
// and K downloaded today back (lines 29 and 30), for the host to read when
// the door ends.
//
// A ledger that cannot be read at start-up leaves its figures unknown for
// the session (CountsUnknown): start-up then allows no K today, so only
// free files are sent, and each transfer still tries to add to the ledger.
#ifndef QELMO_DOOR_CORE_CALLER_COUNTS_H_
#define QELMO_DOOR_CORE_CALLER_COUNTS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/status.h"
#include "door/core/caller_ledger.h"
#include "platform/clock.h"
#include "platform/clock.h"
#include "door/drop_files/drop_file.h"

namespace qelmo {

// What this session moved.
struct SessionCounts {
  int32_t uploads = 0;
  int32_t downloads = 0;
  int64_t upload_k = 0;
  int64_t download_k = 0;  // K that count (free files do not)
};

// The caller ledger as this session uses it (StartLedger).
struct LedgerUse {
  LedgerFields fields;            // what it keeps for this caller; none: unused
  std::optional<LedgerKey> key;   // nullopt: the drop file names nobody
  std::string path;               // the database's host path; "" when it cannot be reached
  std::string path_problem;       // why it cannot
  bool read = false;              // `base` was read at start-up
  LedgerFigures base;             // the ledger's figures at start-up
  std::shared_ptr<SqliteDb> db;   // the connection, once opened
};

// Who the caller is to the host, and the figures it handed over, as
// start-up found them (never changed afterwards but for the session's
// counts and the ledger's connection).
struct CallerFacts {
  DropFormat format = DropFormat::kDorinfo;
  DropHost host = DropHost::kUnknown;
  std::optional<int32_t> user_number;
  std::string name;       // as shown and logged
  std::string real_name;  // where the host gives it apart
  std::string alias;
  HostCounts given;       // all given where a user record is kept
  SessionCounts session;
  // A DOOR.SYS's lines 29 and 30 as start-up found them (the write-back
  // adds this session to them); nullopt where the line is no number, or
  // (line 30 of MBSE, which holds the daily limit) is not K today.
  std::optional<int64_t> door_sys_downloads;
  std::optional<int64_t> door_sys_k_today;
  LedgerUse ledger;
};

struct CallerTotals {
  int32_t uploads = 0;
  int32_t downloads = 0;
  int32_t upload_k = 0;
  int32_t download_k = 0;
};

// The counts live in the caller's session (session_state.h): its user
// record, drop location and CallerFacts.
struct SessionState;

// The figures the ledger keeps for this caller: none with a user record,
// else each one the drop file does not give.
LedgerFields FieldsTheHostLeaves(const SessionState& s);

// Start-up: decides what the ledger keeps for the caller (s.caller must be
// filled) and, where it keeps anything, opens the database at `path` (the
// door's database, door_database.h) and reads the caller's row as it
// stands at `now`. The text of a warning for the sysop when the row cannot
// be read (the figures are then unknown, CountsUnknown); "" otherwise.
std::string StartLedger(SessionState& s, const Result<std::string>& path, const WallTime& now);

// The ledger keeps figures for this caller that it could not read.
bool CountsUnknown(const SessionState& s);

// K downloaded today as start-up found it: the drop file's, else the
// ledger's, else 0.
int64_t KTodayAtStartUp(const SessionState& s);

// The caller's totals now: the user record's fields, or per field given +
// session, or the ledger's + session.
CallerTotals CurrentTotals(const SessionState& s);

// One completed download of `kilobytes` at `now` (not counted against the
// ratio or the daily allowance when `free`): the session, the user record
// (under its lock), the ledger (one transaction), a DOOR.SYS's lines 29 and
// 30. The daily allowance in memory is lowered by the caller
// (CompleteDownload). Every write is tried, each failed one once more at
// once; the first failure is thrown afterwards (DoorError).
void CountDownload(SessionState& s, int64_t kilobytes, bool free, const WallTime& now);

// One processed upload of `kilobytes` at `now`: the session, the user
// record and the ledger, as CountDownload.
void CountUpload(SessionState& s, int64_t kilobytes, const WallTime& now);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_CALLER_COUNTS_H_
