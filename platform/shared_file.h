// Files that other nodes (and the BBS) share: FILES.BBS, EXITINFO.BBS, the
// drop file, the tables.
//
// A rewrite holds an exclusive lock across read-modify-write, writes the new
// contents to a temporary file in the same directory, fsyncs it, and renames
// it over the target, so no crash or kill leaves a half-written file and no
// other node's change is lost. The lock is flock() on the target's directory:
// the directory's inode stays the same when rename() replaces the file (a
// lock on the file itself would be lost with its inode). Locks on one
// directory exclude each other, so a holder must not take a second one.
//
// Log lines are appended with O_APPEND, one write() per whole line, so lines
// from several nodes never interleave.
//
// Paths here are host paths; results are DOS error codes.
#ifndef QELMO_PLATFORM_SHARED_FILE_H_
#define QELMO_PLATFORM_SHARED_FILE_H_

#include <functional>
#include <string>
#include <string_view>

namespace qelmo {

// Exclusive lock on the directory that holds `host_path`, released on
// destruction. error() is 0 when held.
class SharedFileLock {
 public:
  explicit SharedFileLock(const std::string& host_path);
  ~SharedFileLock();
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Reads the whole file (missing: *exists = false, contents empty, result 0
// when `exists` is given, else 2).
int ReadWholeFile(const std::string& host_path, std::string* contents, bool* exists = nullptr);

// Replaces the file's contents atomically (temporary file, fsync, rename,
// fsync of the directory). The caller holds the lock when the change
// depends on what was read. Keeps the old file's permission bits.
int ReplaceFileContents(const std::string& host_path, std::string_view contents);

// Lock, read, let `edit` compute the new contents, replace. `edit` returns
// false to leave the file unchanged. `missing_ok`: a missing file reads as
// empty instead of failing with 2.
int RewriteSharedFile(const std::string& host_path,
                      const std::function<bool(const std::string& old_contents, std::string* new_contents)>& edit,
                      bool missing_ok = false);

// Appends `line` (which carries its own CR LF) with one write() on an
// O_APPEND descriptor, creating the file when missing.
int AppendLogLine(const std::string& host_path, std::string_view line);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_SHARED_FILE_H_
