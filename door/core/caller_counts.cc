// The caller's counters: see caller_counts.h.
#include "door/core/caller_counts.h"

#include <algorithm>

#include "door/console/door_exit.h"
#include "door/core/door.h"
#include "door/core/drop_file_rewrite.h"
#include "door/core/exit_info.h"

namespace qelmo {
namespace {

int32_t Total(std::optional<int32_t> given, int64_t session) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{given.value_or(0)} + session, INT32_MIN, INT32_MAX));
}

}  // namespace

CallerTotals CurrentTotals(const Door& d) {
  CallerTotals t;
  if (d.has_user_record) {
    t.uploads = GetExitField(d.exit_info, ExitField16::kUploads);
    t.downloads = GetExitField(d.exit_info, ExitField16::kDownloads);
    t.upload_k = GetExitField(d.exit_info, ExitField16::kUploadK);
    t.download_k = GetExitField(d.exit_info, ExitField16::kDownloadK);
    return t;
  }
  const CallerFacts& f = d.caller;
  t.uploads = Total(f.given.uploads, f.session.uploads);
  t.downloads = Total(f.given.downloads, f.session.downloads);
  t.upload_k = Total(f.given.upload_k, f.session.upload_k);
  t.download_k = Total(f.given.download_k, f.session.download_k);
  return t;
}

void CountDownload(Door& d, int64_t kilobytes, bool free) {
  SessionCounts& s = d.caller.session;
  s.downloads += 1;
  if (!free) s.download_k += kilobytes;
  EditUserRecord(d, [&](ExitInfoRecord& record) {
    AddToExitField(record, ExitField16::kDownloads, 1);
    if (!free) {
      AddToExitField(record, ExitField16::kDownloadK, kilobytes);
      AddToExitField(record, ExitField16::kKToday, kilobytes);
    }
  });
  if (d.drop_location.format == DropFormat::kDoorSys) {
    // Absolute figures from start-up's, so a second write never counts twice.
    std::optional<int64_t> downloads;
    std::optional<int64_t> k_today;
    if (d.caller.door_sys_downloads) downloads = *d.caller.door_sys_downloads + s.downloads;
    if (d.caller.door_sys_k_today) k_today = *d.caller.door_sys_k_today + s.download_k;
    const RunTimeCode rc = WriteDoorSysCounts(d.drop_location, downloads, k_today);
    if (rc != kErrNone) throw DoorError(rc, d.drop_location.name + " not written");
  }
}

void CountUpload(Door& d, int64_t kilobytes) {
  SessionCounts& s = d.caller.session;
  s.uploads += 1;
  s.upload_k += kilobytes;
  EditUserRecord(d, [&](ExitInfoRecord& record) {
    AddToExitField(record, ExitField16::kUploadK, kilobytes);
    AddToExitField(record, ExitField16::kUploads, 1);
  });
}

}  // namespace qelmo
