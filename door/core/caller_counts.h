// The caller's transfer counters: what the host handed over, what this
// session moved, and the one place every download and upload is counted.
//
// Where the host keeps a user record (EXITINFO.BBS) the record is the
// count: each transfer is added to it under its lock, as it always was,
// and the totals are read from it. Without one (DOOR32.SYS, DOOR.SYS, a
// DORINFO alone) the totals are what the drop file gave plus this session;
// a figure the host did not give counts from this session only. A DOOR.SYS
// also gets its downloads and K downloaded today back (lines 29 and 30),
// for the host to read when the door ends.
#ifndef QELMO_DOOR_CORE_CALLER_COUNTS_H_
#define QELMO_DOOR_CORE_CALLER_COUNTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "door/drop_files/drop_file.h"

namespace qelmo {

// What this session moved.
struct SessionCounts {
  int32_t uploads = 0;
  int32_t downloads = 0;
  int64_t upload_k = 0;
  int64_t download_k = 0;  // K that count (free files do not)
};

// Who the caller is to the host, and the figures it handed over, as
// start-up found them (never changed afterwards).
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
};

struct CallerTotals {
  int32_t uploads = 0;
  int32_t downloads = 0;
  int32_t upload_k = 0;
  int32_t download_k = 0;
};

struct Door;

// The caller's totals now: the user record's fields, or given + session.
CallerTotals CurrentTotals(const Door& d);

// One completed download of `kilobytes` (not counted against the ratio or
// the daily allowance when `free`): the session, the user record (under
// its lock), a DOOR.SYS's lines 29 and 30. The daily allowance in memory
// is lowered by the caller (CompleteDownload). Throws DoorError when the
// record or the drop file cannot be written.
void CountDownload(Door& d, int64_t kilobytes, bool free);

// One processed upload of `kilobytes`: the session and the user record.
void CountUpload(Door& d, int64_t kilobytes);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_CALLER_COUNTS_H_
