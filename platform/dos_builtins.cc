/*
 * Carries out the DOS commands for changing drive and directory, deleting, renaming and copying,
 * directly on host files. Each command turns its DOS arguments into host paths, collects the files
 * concerned and then acts on them one at a time. A refusal goes through Refuse, so the message
 * shown and the returned status agree. Where a command works through several files or arguments, a
 * failure does not stop the rest, and the status returned is that of the last refusal. The current
 * directory is the process's own, so changing it affects all later relative paths.
 */
#include "platform/dos_builtins.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/text_util.h"
#include "platform/dos_command_paths.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/find_file.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

constexpr char kDuplicateOrMissing[] = "Duplicate file name or file not found";

// Shows the DOS message on the local side; the error carries it as its reason.
Status Refuse(const LocalSink& out, DosCode code, std::string message) {
  // The message is shown before it is moved into the status; the other way round, an empty line
  // could appear.
  out(message + "\r\n");
  return Status::DosError(code, std::move(message));
}

// Drops DOS switches ("/P", "/V", "/Y"): a slash and one letter. Longer
// words that start with "/" are host paths.
std::vector<std::string> WithoutSwitches(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) {
    if (a.size() == 2 && a[0] == '/' && IsLetter(a[1])) continue;
    out.push_back(a);
  }
  return out;
}

// The views point into the string that was split, so they must not outlive it. `dot` tells "A."
// from "A", which both have an empty extension.
struct NameParts {
  std::string_view name;
  std::string_view ext;
  bool dot = false;
};

NameParts SplitName(std::string_view s) {
  // The last dot counts: "A.B.ZIP" splits into "A.B" and "ZIP".
  size_t pos = s.rfind('.');
  if (pos == std::string_view::npos) return {s, {}, false};
  return {s.substr(0, pos), s.substr(pos + 1), true};
}

// Wildcards reach the same files FindFirst lists: dot-files are the host's
// hidden files and stay out of "*.*".
bool WildMatch(const std::string& name, std::string_view pattern) {
  return name[0] != '.' && MatchesDosPattern(name, pattern);
}

// Builds one half of a new name from the pattern `t` and the old text `s`. "*" copies the rest of
// `s` from the same position and ends the work; "?" copies one character, or nothing past the end.
// "B*" applied to "README" gives "BEADME".
std::string RenamePart(std::string_view t, std::string_view s) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '*') {
      if (i < s.size()) out.append(s.substr(i));
      break;
    }
    if (t[i] == '?') {
      if (i < s.size()) out += s[i];
    } else {
      out += t[i];
    }
  }
  return out;
}

}  // namespace

// Name and extension are matched separately: "README.TXT" with "*.BAK" gives "README.BAK", and
// with "X?.*" it gives "XE.TXT". A pattern without a dot drops the extension, so "*" gives
// "README".
std::string RenameTarget(std::string_view source_name, std::string_view target_pattern) {
  NameParts s = SplitName(source_name);
  NameParts t = SplitName(target_pattern);
  std::string name = RenamePart(t.name, s.name);
  std::string ext = t.dot ? RenamePart(t.ext, s.ext) : std::string();
  return ext.empty() ? name : name + "." + ext;
}

std::string DosCurrentDir() { return DosPathOf(CurrentHostDir()); }

Status DosChangeDrive(char drive, const LocalSink& out) {
  std::string root = DriveRoot(drive);
  if (root.empty()) {
    return Refuse(out, kDosInvalidDrive, "Invalid drive");
  }
  std::string cwd = CurrentHostDir();
  char real[PATH_MAX];
  // When the current directory is already on the drive it is kept; going on to chdir would throw
  // the caller back to the root.
  if (IsUnderHostDir(cwd, root)) return Status::Ok();
  // The root may lead through symbolic links, so its resolved form is compared as well before
  // deciding that the drive differs.
  if (realpath(root.c_str(), real) != nullptr && IsUnderHostDir(cwd, real)) return Status::Ok();
  if (chdir(root.c_str()) != 0) {
    return Refuse(out, kDosInvalidDrive, "Invalid drive");
  }
  return Status::Ok();
}

Status DosChangeDir(const std::vector<std::string>& args, const LocalSink& out) {
  if (args.empty()) {
    out(DosCurrentDir() + "\r\n");
    return Status::Ok();
  }
  const std::string& target = args[0];
  if (target.size() == 2 && IsLetter(target[0]) && target[1] == ':') {
    // "CD X:" shows the directory of drive X: the cwd when it is on X.
    std::string root = DriveRoot(target[0]);
    if (root.empty()) {
      return Refuse(out, kDosInvalidDrive, "Invalid drive");
    }
    std::string cwd = CurrentHostDir();
    std::string shown = DosCurrentDir();
    // The directory counts as being on the drive if either its host path or its DOS drive letter
    // says so. Otherwise the root is shown, as no separate current directory is kept for each
    // drive.
    if (!IsUnderHostDir(cwd, root) && !EqualsIgnoreCase(shown.substr(0, 2), target)) {
      shown = std::string(1, FoldAscii(target[0])) + ":\\";
    }
    out(shown + "\r\n");
    return Status::Ok();
  }
  std::string host;
  // The tests run from left to right, so chdir is tried only on a resolved, existing directory.
  // All three failures give the same message.
  if (!ResolveDosPath(target, &host).ok() || !IsDirectory(host) || chdir(host.c_str()) != 0) {
    return Refuse(out, kDosPathNotFound, "Invalid directory");
  }
  return Status::Ok();
}

Status DosDelete(const std::vector<std::string>& raw_args, const LocalSink& out) {
  std::vector<std::string> args = WithoutSwitches(raw_args);
  if (args.empty()) {
    return Refuse(out, kDosFileNotFound, "Required parameter missing");
  }
  // Holds the last refusal; an argument that succeeds later does not clear it.
  Status result;
  for (const std::string& arg : args) {
    std::string_view dir_part;
    std::string_view pattern;
    SplitLast(arg, &dir_part, &pattern);
    std::string dir;
    if (pattern.empty() || !ResolveDirPart(dir_part, &dir).ok()) {
      result = pattern.empty() ? Refuse(out, kDosFileNotFound, "File not found")
                               : Refuse(out, kDosPathNotFound, "Path not found");
      continue;
    }
    // The names are gathered before the first unlink, so the directory is not being read while it
    // changes.
    std::vector<std::string> victims;
    if (HasWildcard(pattern)) {
      for (const std::string& e : ListDir(dir)) {
        if (WildMatch(e, pattern)) victims.push_back(e);
      }
    } else {
      std::string host;
      if (ResolveDosPath(JoinHost(dir, pattern), &host).ok()) {
        struct stat st;
        // lstat lets a link be deleted even when its target is gone. The name is taken from the
        // resolved path, since its spelling on the host may differ from the one typed.
        if (lstat(host.c_str(), &st) == 0) victims.push_back(host.substr(host.rfind('/') + 1));
      }
    }
    int deleted = 0;
    bool denied = false;
    for (const std::string& name : victims) {
      std::string host = JoinHost(dir, name);
      struct stat st;
      // A file that disappeared after the names were gathered is passed over, not reported as
      // denied.
      if (lstat(host.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // A directory named outright gives "Access denied". One matched by a wildcard is skipped,
        // so a pattern that matches only directories ends as "File not found".
        denied = denied || !HasWildcard(pattern);  // DEL never removes a directory
        continue;
      }
      if (unlink(host.c_str()) == 0) {
        ++deleted;
      } else {
        denied = true;
      }
    }
    // One file that could not be removed is enough for this answer, even if others were deleted.
    if (denied) {
      result = Refuse(out, kDosAccessDenied, "Access denied");
    } else if (deleted == 0) {
      result = Refuse(out, kDosFileNotFound, "File not found");
    }
  }
  return result;
}

Status DosRename(const std::vector<std::string>& raw_args, const LocalSink& out) {
  std::vector<std::string> args = WithoutSwitches(raw_args);
  if (args.size() < 2) {
    return Refuse(out, kDosFileNotFound, args.empty() ? "Required parameter missing" : "Invalid number of parameters");
  }
  const std::string& target = args[1];
  // The new name must be a bare name, so a rename cannot move a file to another directory or
  // drive.
  if (target.find_first_of("\\/:") != std::string::npos) {
    return Refuse(out, kDosInvalidFunction, "Invalid parameter");
  }
  std::string_view dir_part;
  std::string_view pattern;
  SplitLast(args[0], &dir_part, &pattern);
  std::string dir;
  if (pattern.empty() || !ResolveDirPart(dir_part, &dir).ok()) {
    return Refuse(out, kDosFileNotFound, kDuplicateOrMissing);
  }
  // This one listing serves both to find the sources and to detect names already taken, so it has
  // to be kept up to date as files are renamed.
  std::vector<std::string> names = ListDir(dir);
  std::vector<std::string> sources;
  bool wild = HasWildcard(pattern);
  if (wild) {
    for (const std::string& e : names) {
      if (WildMatch(e, pattern) && !IsDirectory(JoinHost(dir, e))) sources.push_back(e);
    }
  } else {
    // The host can hold "a.txt" and "A.TXT" side by side, so the exact spelling wins; only without
    // it is the first match in another case used.
    std::string exact(pattern);
    if (std::find(names.begin(), names.end(), exact) != names.end()) {
      sources.push_back(exact);
    } else {
      for (const std::string& e : names) {
        if (EqualsIgnoreCase(e, pattern)) {
          sources.push_back(e);
          break;
        }
      }
    }
    if (!sources.empty() && IsDirectory(JoinHost(dir, sources[0]))) sources.clear();
  }
  if (sources.empty()) {
    return Refuse(out, kDosFileNotFound, kDuplicateOrMissing);
  }
  Status result;
  for (const std::string& source : sources) {
    std::string new_name = wild ? RenameTarget(source, target) : target;
    // Renaming a file to its present name is passed over without an error.
    if (new_name.empty() || new_name == source) continue;
    // Any other name that differs only in case counts as taken.
    bool taken = false;
    for (const std::string& e : names) {
      // The source itself is left out of the comparison, so "a.txt" can become "A.TXT" when no
      // other file has that name.
      if (e != source && EqualsIgnoreCase(e, new_name)) taken = true;
    }
    std::string from = JoinHost(dir, source);
    std::string to = JoinHost(dir, new_name);
    if (!taken) {
      // The listing may be out of date by now. With this flag the kernel refuses to overwrite a
      // file that appeared since, which a plain rename would replace.
      if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /*RENAME_NOREPLACE*/) != 0) {
        if (errno == EEXIST) {
          taken = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
          // A file system without no-replace renames: the check above stands.
          taken = rename(from.c_str(), to.c_str()) != 0;
        } else {
          taken = true;
        }
      }
    }
    if (taken) {
      result = Refuse(out, kDosFileExists, kDuplicateOrMissing);
      continue;
    }
    // Later sources must see the new name. With "*.TXT" to "X.*", the first file becomes "X.TXT"
    // and the second is then refused as a duplicate.
    std::replace(names.begin(), names.end(), source, new_name);
  }
  return result;
}

Status DosCopy(const std::vector<std::string>& raw_args, const LocalSink& out) {
  std::vector<std::string> args = WithoutSwitches(raw_args);
  if (args.empty()) {
    return Refuse(out, kDosFileNotFound, "Required parameter missing");
  }
  std::string_view dir_part;
  std::string_view pattern;
  SplitLast(args[0], &dir_part, &pattern);
  std::string dir;
  if (pattern.empty() || !ResolveDirPart(dir_part, &dir).ok()) {
    return Refuse(out, kDosFileNotFound, "File not found");
  }
  std::vector<std::string> sources;  // host paths of regular files
  if (HasWildcard(pattern)) {
    for (const std::string& e : ListDir(dir)) {
      std::string host = JoinHost(dir, e);
      struct stat st;
      // stat follows links, so a link to a regular file is copied, while directories and devices
      // are left out.
      if (WildMatch(e, pattern) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        sources.push_back(host);
      }
    }
  } else {
    std::string host;
    struct stat st;
    if (ResolveDosPath(args[0], &host).ok() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      sources.push_back(host);
    }
  }
  if (sources.empty()) {
    return Refuse(out, kDosFileNotFound, "File not found - " + args[0]);
  }
  std::string destination;
  // Without a second argument the copy goes to the current directory.
  if (!ResolveDosPath(args.size() > 1 ? std::string_view(args[1]) : std::string_view("."), &destination).ok()) {
    return Refuse(out, kDosPathNotFound, "Path not found");
  }
  bool into_dir = IsDirectory(destination);
  if (!into_dir && sources.size() > 1) {
    return Refuse(out, kDosInvalidFunction, "Invalid parameter");  // several files never go into one
  }
  int copied = 0;
  Status result;
  for (const std::string& source : sources) {
    std::string target = destination;
    if (into_dir) {
      std::string name = source.substr(source.rfind('/') + 1);
      // An existing name in another case is the same DOS file.
      if (!ResolveDosPath(JoinHost(destination, name), &target).ok()) target = JoinHost(destination, name);
    }
    struct stat a, b;
    // Comparing device and inode finds the same file under another spelling or through a link. It
    // must come before the copy, which would otherwise write to the file it is reading. A target
    // that does not exist yet makes stat fail and is no conflict.
    if (stat(source.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
      result = Refuse(out, kDosAccessDenied, "File cannot be copied onto itself");
      continue;
    }
    if (const Status copy = CopyFile(source, target); !copy.ok()) {
      const bool full = copy.dos_code() == kDosDiskFull;
      result = Refuse(out, copy.dos_code(), full ? "Insufficient disk space" : "Access denied");
      continue;
    }
    ++copied;
  }
  // The count is shown even when some or all copies were refused; the returned status tells of the
  // last refusal.
  out("        " + std::to_string(copied) + " file(s) copied\r\n");
  return result;
}

}  // namespace qelmo
