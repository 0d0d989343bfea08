// The accounting after a file has gone to the caller: the counter of every
// matching FILES.BBS line goes up by one, the daily allowance and the user
// record's counters are charged (free files only count as a download), one
// line goes to the BBS system log and one to "Download.log", and the tag
// list shrinks.
//
// The list is rewritten as doc/files-bbs.md says (counter update): other
// nodes never see a short list, and a kill or power cut at any moment
// leaves the old list or the new one.
#ifndef QELMO_DOOR_LIBRARY_DOWNLOADS_COMPLETION_H_
#define QELMO_DOOR_LIBRARY_DOWNLOADS_COMPLETION_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "door/library/transfer/protocol_menu.h"
#include "door/library/transfer/transfer_batch.h"
#include "door/library/transfer/transfer_log_reader.h"
#include "common/status.h"

namespace qelmo {

struct Door;

// One list line with its download counter raised: "[n]" or "<n>" after the
// name becomes n + 1; a counter that is not all digits becomes 1; a line
// without one gets "[1]" in column 14. A name of 13 characters or more is
// followed by one blank before the counter, so the name stays a word of its
// own.
std::string RaiseDownloadCounter(std::string_view line);

// Whether `line` begins with `name` (any case): an entry for GAME.ZIP also
// names a file GAME.ZI.
bool LineNamesFile(std::string_view line, std::string_view name);

// The whole list with every line that names `name` raised; line ends are
// kept as they stand. A self entry ("FILES.BBS" or "FILES.BAK" at the start,
// any case) is never raised.
std::string RaiseCountersInList(std::string_view contents, std::string_view name);

// The same as pieces to write in order: spans of `contents` as they stand
// and the raised lines, which *raised holds.
std::vector<std::string_view> RaisedListPieces(std::string_view contents, std::string_view name,
                                               std::deque<std::string>* raised);

// What a counter update did.
struct ListUpdate {
  // The list shows the download (or there is no list to show it): from
  // here on the download is a fact the record and the logs must follow.
  // True also when `list` is the error of the directory's sync after the
  // rename: the new list stands, though a power cut may still cost it.
  bool in_list = false;
  Status list;    // the list's rewrite
  Status backup;  // "files.bak", written only after the list
};

// Raises the counters in directory_dos + "files.bbs" as described above,
// then writes "files.bak" as a copy of the new list. Ok when done or when
// the list does not exist; otherwise the error (the list's, else the
// copy's); *outcome (when given) tells which part failed.
Status UpdateDownloadCounters(const std::string& directory_dos, const std::string& name,
                               ListUpdate* outcome = nullptr);

// A file that has gone to the caller.
struct SentFile {
  std::string path;       // full DOS path
  std::string size_text;  // bytes, decimal
};

// A download's batch raises its error before its session end: a count that
// failed goes to the error handler even when the caller has gone.
inline constexpr TransferBatch::Raises kDownloadBatchRaises = TransferBatch::Raises::kErrorFirst;

// Accounts for `file` (nothing when its path is empty), sent with
// `protocol`, in this order: the list's counters, the charge in the user
// record, the system log, "Download.log". The batch's first file is
// announced ("Updating Download Counters..."); a session that ends there is
// kept in `batch`, since the file has gone all the same. A list that cannot
// be changed stops it there (nothing charged or logged). Once the list is
// changed, every later step is taken even when one fails, so the record
// and the logs follow the list after any single failed write, and the
// first failure is thrown afterwards (DoorError).
void CompleteDownload(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const SentFile& file);

// CompleteDownload for one file of several sent in one run: what it throws
// is kept in `batch` and the next file is dealt with all the same, so no
// file the caller has goes unaccounted because an earlier one failed.
void AccountSentFile(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const SentFile& file);

// The download side of a transfer log: each sent file to AccountSentFile.
LoggedFileHandler DownloadSide();

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_DOWNLOADS_COMPLETION_H_
