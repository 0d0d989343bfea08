// How the editor reads, saves and deletes its three files. Names are DOS
// names as the sysop types them ("Qelmo.cnf", "protocol.qx"), found
// case-insensitively in the current directory (or on a mapped drive, or a
// host path starting with "/").
//
// A save replaces the file atomically (a synced temporary renamed over it),
// so a crash, a kill or a full disk leaves the old file whole; the
// permission bits stay, and a symbolic link stays with its target replaced.
// It takes the directory lock the doors take for their rewrites, so it
// waits while a door holds it.
//
// Results are DOS error codes (0 success).
#ifndef QELMO_EDITOR_EDITOR_FILES_H_
#define QELMO_EDITOR_EDITOR_FILES_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace qelmo {

// Whole contents; a missing file (or directory) sets *exists false and is
// no error.
Status LoadEditorFile(std::string_view name, std::string* contents, bool* exists);

Status SaveEditorFile(std::string_view name, std::string_view contents);

// The "del" of the missing-file handling, through the command interpreter's
// DEL built-in; a missing file is no error. Its messages are dropped (the
// editor owns the screen).
void DeleteEditorFile(std::string_view name);

// Keeps a file the editor found damaged before anything replaces it:
// `contents` (what was read of `name`) is written beside it as the first of
// STEM.bad, STEM.b01 ... STEM.b99 that does not exist yet (names compared
// without regard to case; the extension in upper case when the stem is),
// with the file's modification time. A copy already holding exactly these
// bytes is used again, so opening one damaged file twice makes one copy.
// *kept is the copy's name. Nothing is written on error (every name taken:
// kDosAccessDenied).
Status KeepDamagedCopy(std::string_view name, std::string_view contents, std::string* kept);

// A short text for a DOS error code, for the sysop ("Access denied").
std::string DosErrorText(DosCode code);

}  // namespace qelmo

#endif  // QELMO_EDITOR_EDITOR_FILES_H_
