// The names a received file may keep in the upload directory, shared by the
// door and the transfer adapter (which picks the name a batch upload is
// stored under).
//
// A received file is only ever handled as a plain name in the upload
// directory. The name it keeps there must stand in a FILES.BBS entry
// (12-column name field, the entry split at its first blank) and on a check
// command line, and must not pass for a file of the BBS or the door. A name
// is kept as it arrived when it is 1 to 12 characters of letters, digits,
// "." and "!#$%&'()-@^_`{}~", does not start with "." or "-" (a hidden file,
// a program option), and is none of the reserved names: "FILES.BBS",
// "FILES.BAK", the door's working files ("DL.BAT", "S.BAT", "DL.LST",
// "TEMP.LST", "FILE.LST", "Uploads.log", "Download.log", "error.qx",
// "desc.qx", "EXITINFO.BBS", "DORINFOn.DEF", "LOCAL.DEF", "Qelmo.cnf" and the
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
#ifndef QELMO_COMMON_STORED_NAME_H_
#define QELMO_COMMON_STORED_NAME_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qelmo {

inline constexpr size_t kListNameWidth = 12;

// True for a name reserved as above; `config_file_name` is the door's
// configuration file as named at start-up (may be empty; a path is cut to
// its last component).
bool IsReservedUploadName(std::string_view name, std::string_view config_file_name);

// Why `name` cannot be kept as it arrived ("" when it can).
std::string StoredNameProblem(std::string_view name, std::string_view config_file_name);

// `name` itself when it can be kept; else the safe name described above,
// the first candidate for which `taken` is false.
std::string SafeStoredName(std::string_view name, std::string_view config_file_name,
                           const std::function<bool(const std::string&)>& taken);

// `name` when it can be kept and is not taken; else the safe name with the
// first "~n" tail that is free (a name that meets a file of the same name,
// in any case, where it is to be stored).
std::string UnusedStoredName(std::string_view name, std::string_view config_file_name,
                             const std::function<bool(const std::string&)>& taken);

}  // namespace qelmo

#endif  // QELMO_COMMON_STORED_NAME_H_
