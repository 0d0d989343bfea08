// The rules for the names, texts and log lines of an upload.
//
// Stored names: the rule is common/stored_name.h (the transfer adapter
// stores batch uploads by it too); it is part of this contract.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_NAMES_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/stored_name.h"
#include "door/core/bbs_kind.h"
#include "platform/clock.h"

namespace qelmo {

// The last component of a transfer path ("\" and "/" both separate).
std::string PlainUploadName(std::string_view transfer_path);

// `name` blank-padded to the 12 columns of a list's name field (a longer
// name as it is).
std::string ListNameField(std::string_view name);

// A caller's description as it goes into FILES.BBS: every control byte (below
// 32, and 127) dropped, blanks trimmed at both ends.
std::string CleanDescription(std::string_view text);

// True when the last three characters of the upper-cased name are an
// archive kind the converter tests (ZIP, ARC, ICE, PAK, ZOO, LZH, ARJ).
bool IsArchiveUploadName(std::string_view name);

// Line 4 of "s.bat": "Zzap.exe NAME /V" for archive names, else
// "Scan.exe NAME  /NOMEM". "" when the name may not go on a command line.
std::string CheckCommandLine(std::string_view name);

// Kilobytes an upload of `size_text` bytes counts: the number (a leading
// blank allowed) / 1024 rounded down, at least 1.
int64_t UploadKilobytes(std::string_view size_text);

// Log lines (each without its CR LF) in the layout of `bbs_kind`.
struct UploadLogFields {
  BbsKind bbs_kind = BbsKind::kRemoteAccess;
  int node_number = 0;
  std::string_view log_date;       // dd-Mon-yy
  WallTime now;
  std::string_view description;    // the protocol's description
  std::string_view name;
  std::string_view size_text;      // as handed over
  std::string_view private_marker; // "(Private) " or ""
  std::string_view user_full_name;
};

// The BBS system log's upload message, the text after the log prefix
// (WriteSystemLog adds it): " Upload ..." or, for QuickBBS, "  Upload "
// followed by the private marker and the rest.
std::string UploadSystemLogMessage(const UploadLogFields& f);
// The "Uploads.log" line.
std::string UploadsLogLine(const UploadLogFields& f);
// The warning lines of a failed check: "  Virus Detected! NAME was Renamed!"
// and "  Corrupted Archive! NAME Check upload!" ("Check Upload!" in the
// QuickBBS layout), after the short prefix ("> hh:mm:ss", or log_date and
// hh:mm).
std::string VirusLogLine(const UploadLogFields& f);
std::string CorruptLogLine(const UploadLogFields& f);
// An upload refused as a copy of `copy_path`, a file of the board, after
// the same short prefix: "  Duplicate Upload! NAME matches COPY, Removed!"
// ("Check Upload!" instead of "Removed!" when it could not be removed).
std::string DuplicateLogLine(const UploadLogFields& f, std::string_view copy_path, bool removed);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_NAMES_H_
