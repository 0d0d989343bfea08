// File tests and file operations that report a failure as a Status carrying
// its DOS error code (dos_error.h) instead of stopping the door; the reason
// names the host path and says what went wrong in the system's words. Names
// are DOS paths ("C:\BBS\FILES.BBS"), host paths ("/srv/bbs/files.bbs") or
// names relative to the current directory, resolved through ResolveDosPath;
// an empty name counts as a missing name (code 2). Nothing here throws.
//
// The host has one current directory. The current drive is the mapped drive
// whose root holds it (none when it lies outside every mapped root); the
// current directory of any other drive is that drive's root.
#ifndef QELMO_PLATFORM_FILE_UTIL_H_
#define QELMO_PLATFORM_FILE_UTIL_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace qelmo {

// True when the name does not exist (as a file or a directory).
bool PathMissing(std::string_view name);

// True when the file is a regular file that can be opened for reading (it is
// closed again at once; the open never blocks); a FIFO, a device or a
// directory is no file.
bool FileExists(std::string_view name);

// Deletes one file (no wildcards). A missing file gives 2, a directory 5.
Status DeleteFile(std::string_view name);

// Copies in blocks of 1024 bytes, creating or truncating the target, and
// gives the target the source's modification time (a new target also its
// permission bits). Both must be regular files (a FIFO or device either side
// gives 5, without blocking). A copy onto the source itself is refused with
// 5 before anything is truncated. On failure both files are closed.
Status CopyFile(std::string_view source, std::string_view target);

// Sets the file's modification time from "hh:mm:ss" and "mm-dd-yy" (local
// time; two-digit years 80-99 are 19xx, 00-79 20xx). Text that does not
// read as a date and time gives 1 (invalid function).
Status SetFileDate(std::string_view name, std::string_view time_text, std::string_view date_text);

// Makes the drive of "X:..." (or a bare letter) the current drive: changes
// to its root unless the current directory is already on it. An empty
// path, a host path or a path without a drive does nothing. An unmapped
// drive gives 15 (invalid drive).
Status ChangeDrive(std::string_view path);

// Changes the current directory to a DOS or host path; 3 when it is missing.
Status ChangeDir(std::string_view path);

// The host current directory, or why it cannot be read (removed, or too
// long).
Result<std::string> ReadCurrentDir();

// The current directory of the drive named by the first letter of
// `drive_text` (the current drive when empty) as "\" plus the path without
// the drive ("\BBS\FILES"); when the current directory lies outside every
// mapped drive and no drive is named, the host path as it is. An unmapped
// drive gives 15.
Result<std::string> WorkingDir(std::string_view drive_text);

// The letter (A-Z) of the mapped drive holding the current directory, or 0.
char CurrentDrive();

}  // namespace qelmo

#endif  // QELMO_PLATFORM_FILE_UTIL_H_
