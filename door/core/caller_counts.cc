// The caller's counters: see caller_counts.h.
#include "door/core/caller_counts.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "door/console/door_exit.h"
#include "door/core/session_state.h"
#include "door/core/drop_file_rewrite.h"
#include "door/core/exit_info.h"
#include "platform/dos_error.h"

namespace qelmo {
namespace {

// Adds in 64 bits before narrowing, so a base of 2147483647 plus 1 stays at 2147483647 instead of
// wrapping to a negative total.
int32_t Total(int64_t base, int64_t session) {
  return static_cast<int32_t>(std::clamp<int64_t>(base + session, INT32_MIN, INT32_MAX));
}

// The figure the totals start from: the host's where it gave one, else the
// ledger's (0 when unread).
int64_t Base(const std::optional<int32_t>& given, bool kept, int64_t ledger) {
  // A given 0 is still the host's figure: the test is whether a value is there, not whether it is
  // nonzero.
  if (given) return *given;
  return kept ? ledger : 0;
}

// Opens the connection on first need and keeps it for later writes. Only a successful open is
// stored, so after a failure the next call tries the path again; an empty path fails at once with
// the reason StartLedger kept.
Status OpenLedgerOf(LedgerUse& l) {
  if (l.db) return Status::Ok();
  if (l.path.empty()) return Status::DosError(kDosPathNotFound, l.path_problem);
  Result<SqliteDb> db = OpenLedger(l.path);
  if (!db.ok()) return db.status();
  l.db = std::make_shared<SqliteDb>(std::move(*db));
  return Status::Ok();
}

// One try at the write. A missing key fails before anything is opened, so trying again cannot help
// such a caller.
Status WriteLedgerOnce(CallerFacts& caller, const LedgerFigures& added, const WallTime& now) {
  LedgerUse& l = caller.ledger;
  if (!l.key) return Status::Error("the drop file names no caller to count for");
  if (Status s = OpenLedgerOf(l); !s.ok()) return s;
  return AddToLedger(*l.db, *l.key, caller.name, l.fields, added, now);
}

// Adds one transfer to the ledger; a failed try is made once more at once
// on a new connection (a failed transaction left nothing behind, so the
// second cannot count twice). Throws the first failure, also when the
// second try went in, so that the sysop hears of it.
void AddToCallerLedger(CallerFacts& caller, const LedgerFigures& added, const WallTime& now) {
  LedgerUse& l = caller.ledger;
  if (!l.fields.any()) return;
  const Status first = WriteLedgerOnce(caller, added, now);
  if (first.ok()) return;
  // Dropping the connection makes OpenLedgerOf open a new one; with the old one kept, the second
  // try would meet the same broken connection.
  l.db.reset();
  const Status again = WriteLedgerOnce(caller, added, now);
  const RunTimeCode code = RuntimeErrorFromDosError(first.dos_code());
  throw DoorError(code, std::string(again.ok() ? "the caller's counts went in on the second try"
                                               : "the caller's counts not written") +
                            ": " + first.reason());
}

// Runs each write, keeping the first DoorError to throw once all are done.
class Writes {
 public:
  template <typename Write>
  void Take(Write&& write) {
    try {
      write();
    } catch (const DoorError&) {
      // Only a DoorError is held back. Any other exception leaves at once, and the writes after it
      // are not made.
      if (first_ == nullptr) first_ = std::current_exception();
    }
  }
  void ThrowFirst() {
    if (first_ != nullptr) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

}  // namespace

// With no user record each figure is judged by itself: a host that gives everything but K today
// leaves only k_today true. A given 0 counts as given.
LedgerFields FieldsTheHostLeaves(const SessionState& s) {
  LedgerFields f;
  if (s.user_record.present()) return f;
  const HostCounts& given = s.caller.given;
  f.uploads = !given.uploads.has_value();
  f.downloads = !given.downloads.has_value();
  f.upload_k = !given.upload_k.has_value();
  f.download_k = !given.download_k.has_value();
  f.k_today = !given.k_today.has_value();
  return f;
}

std::string StartLedger(SessionState& s, const Result<std::string>& path, const WallTime& now) {
  LedgerUse& l = s.caller.ledger;
  // Starting from an empty LedgerUse keeps no key, connection or figures of an earlier call. From
  // here on each early return with a field set leaves `read` false, which is what CountsUnknown
  // looks for.
  l = LedgerUse{};
  l.fields = FieldsTheHostLeaves(s);
  if (!l.fields.any()) return "";
  // The key is set before the path is looked at, so that transfers can still try the ledger when
  // start-up could not read it.
  l.key = LedgerKeyOf(s.caller.user_number, s.caller.name);
  const std::string consequence = "; the caller's counts are not known, so only free files may be downloaded";
  if (!l.key) return "the drop file names no caller (no user number, no name)" + consequence;
  if (!path.ok()) {
    l.path_problem = path.status().reason();
    return l.path_problem + consequence;
  }
  l.path = *path;
  if (Status opened = OpenLedgerOf(l); !opened.ok()) return opened.reason() + consequence;
  Result<LedgerFigures> figures = ReadLedger(*l.db, *l.key, now);
  if (!figures.ok()) {
    l.db.reset();
    return figures.status().reason() + consequence;
  }
  // `base` stays as read here while later transfers go into the row. CurrentTotals adds the
  // session to it, so refreshing it in mid-session would count those transfers twice: 117 K read
  // plus 10 K moved is 127, and the row then holds 127 as well.
  l.base = *figures;
  l.read = true;
  return "";
}

// A caller without a row is not unknown: ReadLedger succeeds with zeros and `read` is set.
bool CountsUnknown(const SessionState& s) { return s.caller.ledger.fields.any() && !s.caller.ledger.read; }

// This session's K are not in the figure. A 0 may also mean that the ledger was not read;
// CountsUnknown tells the two apart.
int64_t KTodayAtStartUp(const SessionState& s) {
  const LedgerUse& l = s.caller.ledger;
  return Base(s.caller.given.k_today, l.fields.k_today && l.read, l.base.k_today);
}

CallerTotals CurrentTotals(const SessionState& s) {
  CallerTotals t;
  // The record already holds this session's transfers, so the session's counts must not be added
  // on this path.
  if (s.user_record.present()) {
    t.uploads = GetExitField(s.user_record.record, ExitField16::kUploads);
    t.downloads = GetExitField(s.user_record.record, ExitField16::kDownloads);
    t.upload_k = GetExitField(s.user_record.record, ExitField16::kUploadK);
    t.download_k = GetExitField(s.user_record.record, ExitField16::kDownloadK);
    return t;
  }
  const CallerFacts& f = s.caller;
  const LedgerUse& l = f.ledger;
  // For each figure the host's value wins over the ledger's, and the session goes on top: 2500 K
  // given and 117 K moved make 2617. A figure that neither gives counts from 0.
  t.uploads = Total(Base(f.given.uploads, l.fields.uploads && l.read, l.base.uploads), f.session.uploads);
  t.downloads = Total(Base(f.given.downloads, l.fields.downloads && l.read, l.base.downloads), f.session.downloads);
  t.upload_k = Total(Base(f.given.upload_k, l.fields.upload_k && l.read, l.base.upload_k), f.session.upload_k);
  t.download_k =
      Total(Base(f.given.download_k, l.fields.download_k && l.read, l.base.download_k), f.session.download_k);
  return t;
}

void CountDownload(SessionState& s, int64_t kilobytes, bool free, const WallTime& now) {
  SessionCounts& counts = s.caller.session;
  // The session is counted first and outside the writes, so the transfer shows in CurrentTotals
  // even if every write fails. The DOOR.SYS figures below also need it counted already.
  counts.downloads += 1;
  if (!free) counts.download_k += kilobytes;
  Writes writes;
  writes.Take([&] {
    EditUserRecord(s.user_record, [&](ExitInfoRecord& record) {
      AddToExitField(record, ExitField16::kDownloads, 1);
      if (!free) {
        AddToExitField(record, ExitField16::kDownloadK, kilobytes);
        AddToExitField(record, ExitField16::kKToday, kilobytes);
      }
    });
  });
  writes.Take([&] {
    LedgerFigures added;
    added.downloads = 1;
    // A free file leaves both K figures at 0 and adds only to the number of downloads.
    if (!free) added.download_k = added.k_today = kilobytes;
    AddToCallerLedger(s.caller, added, now);
  });
  if (s.drop_location.format == DropFormat::kDoorSys) {
    writes.Take([&] {
      // Absolute figures from start-up's, so a second write never counts twice.
      std::optional<int64_t> downloads;
      std::optional<int64_t> k_today;
      // With 20 downloads at start-up the second one writes 22; with 120 K then and 117 K moved
      // since, the K line becomes 237. A base that is missing leaves its figure nullopt, and that
      // line is not changed.
      if (s.caller.door_sys_downloads) downloads = *s.caller.door_sys_downloads + counts.downloads;
      if (s.caller.door_sys_k_today) k_today = *s.caller.door_sys_k_today + counts.download_k;
      const RunTimeCode rc = WriteDoorSysCounts(s.drop_location, downloads, k_today);
      // The error code is turned into an exception because Take notices nothing else.
      if (rc != kErrNone) throw DoorError(rc, s.drop_location.name + " not written");
    });
  }
  writes.ThrowFirst();
}

// Takes the same path as a download, but leaves K today alone and writes nothing to a DOOR.SYS,
// which gets only download figures back.
void CountUpload(SessionState& s, int64_t kilobytes, const WallTime& now) {
  SessionCounts& counts = s.caller.session;
  counts.uploads += 1;
  counts.upload_k += kilobytes;
  Writes writes;
  writes.Take([&] {
    EditUserRecord(s.user_record, [&](ExitInfoRecord& record) {
      AddToExitField(record, ExitField16::kUploadK, kilobytes);
      AddToExitField(record, ExitField16::kUploads, 1);
    });
  });
  writes.Take([&] {
    LedgerFigures added;
    added.uploads = 1;
    added.upload_k = kilobytes;
    AddToCallerLedger(s.caller, added, now);
  });
  writes.ThrowFirst();
}

}  // namespace qelmo
