// The rules for the names, texts and log lines of an upload.
//
// Stored names. A received file is only ever handled as a plain name in the
// upload directory. The name it keeps there must stand in a FILES.BBS entry
// (12-column name field, the entry split at its first blank) and on a check
// command line, and must not pass for a file of the BBS or the door. A name
// is kept as it arrived when it is 1 to 12 characters of letters, digits,
// "." and "!#$%&'()-@^_`{}~", does not start with "." or "-" (a hidden file,
// a program option), and is none of the reserved names: "FILES.BBS",
// "FILES.BAK", the door's working files ("DL.BAT", "S.BAT", "DL.LST",
// "TEMP.LST", "FILE.LST", "Uploads.log", "Download.log", "error.qx",
// "EXITINFO.BBS", "DORINFOn.DEF", "LOCAL.DEF", "Qelmo.cnf" and the
// configuration file named at start-up, "protocol.qx", "flsearch.qx",
// "help.qx", "new.qx", "flsearch.bak", the menu and upload screens) and the
// DOS device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension).
// Case never matters.
//
// Any other name is stored under a safe DOS name: upper case, blanks,
// control bytes and the dots before the last one dropped, every other
// character outside the set above turned into "_", leading dashes dropped,
// at most 8 characters before the last dot and 3 after it ("UPLOAD"
// when nothing is left). When that is reserved, or was cut, or is taken, the
// usual short-name tail "~1", "~2", ... replaces the end of the first part
// until a free name is found, so "A Very Long Name.tar.gz" becomes
// "AVERYL~1.GZ". Names longer than 12 characters are shortened this way
// rather than written past the list's name field.
#ifndef QELMO_DOOR_LIBRARY_UPLOAD_NAMES_H_
#define QELMO_DOOR_LIBRARY_UPLOAD_NAMES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qelmo {

inline constexpr size_t kListNameWidth = 12;

// The last component of a transfer path ("\" and "/" both separate).
std::string PlainUploadName(std::string_view transfer_path);

// True for a name reserved as above; `config_file_name` is the door's
// configuration file as named at start-up (may be empty).
bool IsReservedUploadName(std::string_view name, std::string_view config_file_name);

// `name` when it can be kept and is not taken; else the safe name with the
// first "~n" tail that is free (a private upload meeting an earlier one of
// the same name in the sysop's directory).
std::string UnusedStoredName(std::string_view name, std::string_view config_file_name,
                             const std::function<bool(const std::string&)>& taken);

// Why `name` cannot be kept as it arrived ("" when it can).
std::string StoredNameProblem(std::string_view name, std::string_view config_file_name);

// `name` itself when it can be kept; else the safe name described above,
// the first candidate for which `taken` is false.
std::string SafeStoredName(std::string_view name, std::string_view config_file_name,
                           const std::function<bool(const std::string&)>& taken);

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
// blank allowed) \ 1024, at least 1.
int64_t UploadKilobytes(std::string_view size_text);

// Log lines (each without its CR LF). `kind` is the BBS name: "QuickBBS"
// selects that layout, anything else the Remote Access one.
struct UploadLogFields {
  std::string_view bbs_kind_name;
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

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOAD_NAMES_H_
