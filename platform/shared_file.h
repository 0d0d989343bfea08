// Files that other nodes (and the BBS) share: FILES.BBS, EXITINFO.BBS, the
// drop file, the tables; and the one safe way the door reads any file.
// Paths are host paths; a failure is a Status carrying its DOS code
// (common/dos_code.h) with the host path and the system's words as its
// reason, and a NUL byte in a path is refused with 3 rather than cutting
// the name short.
//
// Locking: a rewrite holds an exclusive lock across read-modify-write, an
// OFD lock on ".qelmo.lck" in the directory of the file (a dot-file the
// listings never show; it works on NFS and CIFS, where flock() on a
// directory does not). The directory is the one a symlink points into, so
// every node that reaches a file through any link shares one lock. Nodes
// get the lock in the order they asked for it: each draws a ticket kept in
// the lock file and waits for the earlier ones, so a node doing a series of
// rewrites lets those already waiting in between. The wait blocks in the
// kernel (woken the moment the lock is let go), is bounded
// (kSharedLockWaitMs, then 33 with a message for the error log) and ends
// early on a hang-up (SetSharedFileWaitCheck); a second lock on a directory
// this process already holds is refused at once, since an OFD lock would
// wait on itself. Where the lock file cannot be made but the
// target can be written, the target itself is locked and rewritten in
// place; lock-file holders also read-lock the target, so the two kinds
// exclude each other.
//
// Rewrites keep what the sysop set up: a symlink stays a link, the file
// keeps its permission bits and, where the door may set them, its owner and
// group. A read-only (no owner-write bit) or unwritable file is refused with
// 5, never replaced behind the sysop's back. New contents go to a temporary
// ".qelmo-tmp.<name>.XXXXXX", fsynced and renamed over the target, so no
// crash leaves a half-written file; stale temporaries are removed by the
// next rewrite there. Only in a directory the door cannot create files in is
// a file rewritten in place (the one case a crash can leave it part-written).
// The write functions take the lock themselves unless this process already
// holds it.
//
// Reading accepts regular files only (5 for a FIFO, device or directory,
// opened without blocking) and refuses a file above its limit with 8, so
// /dev/zero cannot grow memory without bound. Log lines are appended with
// one O_APPEND write() per line, so nodes never interleave; list entries
// are appended under the lock, whole or not at all.
#ifndef QELMO_PLATFORM_SHARED_FILE_H_
#define QELMO_PLATFORM_SHARED_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/status.h"
#include "platform/dos_error.h"
#include "platform/unique_fd.h"

namespace qelmo {

// Read limits: configuration, tables, drop file and user record; FILES.BBS,
// screens, help and other text.
constexpr size_t kSmallFileLimit = size_t{1} << 20;
constexpr size_t kTextFileLimit = size_t{64} << 20;

constexpr int kSharedLockWaitMs = 30000;
inline constexpr char kSharedLockFileName[] = ".qelmo.lck";
inline constexpr char kSharedTempPrefix[] = ".qelmo-tmp.";
inline constexpr char kSharedSparePrefix[] = ".qelmo-spare.";

// The check a lock wait looks at when it starts and at each wake-up (every
// 100 ms, and on any signal): true ends the wait with 33.
// The door sets it once at start-up to its hang-up signal flag; this one
// process-wide setting (like the set of held locks) is the documented
// exception to keeping no global state: the platform cannot reach the
// door's signal flag otherwise. Null (the default) waits the full time.
void SetSharedFileWaitCheck(bool (*give_up)());

// The signal that wakes a waiting thread to look at the clock and that
// check (SIGRTMIN + 2, from a timer aimed at the thread; its handler does
// nothing and the thread blocks it outside the wait). A program using
// these locks leaves it to them.
int SharedLockWaitSignal();

// Exclusive lock for rewriting `host_path`, released on destruction.
// status() is ok when held, else the error (its DOS code, and why).
class SharedFileLock {
 public:
  explicit SharedFileLock(const std::string& host_path, int wait_ms = kSharedLockWaitMs);
  ~SharedFileLock();
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;
  const Status& status() const { return status_; }
  // The lock is on the target itself (no lock file could be made): rewrites
  // go in place.
  bool in_place() const { return in_place_; }

 private:
  bool Acquire(const std::string& host_path, int wait_ms);
  bool Fail(Status status);
  // Closes the descriptors (which releases their locks) and leaves the
  // process's list of held locks.
  void Release();

  UniqueFd lock_fd_;  // the lock file, or the target in the fallback
  UniqueFd file_fd_;  // read lock on the target beside the lock file
  dev_t dir_dev_ = 0;
  ino_t dir_ino_ = 0;
  bool registered_ = false;
  bool in_place_ = false;
  Status status_;
};

// Reads the whole regular file, at most `limit` bytes (missing: *exists =
// false, contents empty, ok when `exists` is given, else 2).
Status ReadWholeFile(const std::string& host_path, std::string* contents, bool* exists = nullptr,
                     size_t limit = kTextFileLimit);

// Opens a regular file for reading as described above.
Result<UniqueFd> OpenFileForReading(const std::string& host_path);

// How hard a replacement insists that it reached the disk. kDurable fsyncs
// the new file and the directory; kUnsynced leaves that to the kernel, for
// copies whose loss in a power cut costs nothing but the copy (a backup
// written beside the list it copies). Both are atomic against crashes of
// the door and against other nodes. A kUnsynced copy that replaces an
// existing one is written over a spare file beside it (".qelmo-spare." +
// its name, a dot-file like the lock file) that then trades names with it:
// the old copy stays as the next spare, so no file is made or freed.
enum class Durability { kDurable, kUnsynced };

// Replaces the file's contents (see Rewrites above). The caller holds the
// lock when the change depends on what was read.
Status ReplaceFileContents(const std::string& host_path, std::string_view contents,
                           Durability durability = Durability::kDurable);

// The same with the new contents given as pieces, written in order a batch
// of pieces per system call: an edit that keeps most of what it read passes
// the untouched spans of the old contents as they are, copying nothing.
// *replaced (when given) is true once the new contents stand at the name:
// also when the result is the error of the directory's sync after the
// rename (or of the file's sync after an in-place rewrite), so a caller
// knows the change is there to be accounted for though it may not survive
// a power cut.
Status ReplaceFileWithPieces(const std::string& host_path, std::span<const std::string_view> pieces,
                             Durability durability = Durability::kDurable, bool* replaced = nullptr);

// The same for a copy of a file this process has just written under the
// same lock: `pieces` are the contents of `source_host`. Where the file
// system shares blocks between files (a reflink: btrfs, XFS) the copy is
// made that way and costs no copying; elsewhere, or when `source_host` no
// longer holds as many bytes, the pieces are written.
Status ReplaceFileWithCopyOf(const std::string& host_path, const std::string& source_host,
                             std::span<const std::string_view> pieces, Durability durability);

// Lock, read, let `edit` compute the new contents, replace. `edit` returns
// false to leave the file unchanged. `missing_ok`: a missing file reads as
// empty instead of failing with 2.
Status RewriteSharedFile(const std::string& host_path,
                         const std::function<bool(const std::string& old_contents, std::string* new_contents)>& edit,
                         bool missing_ok = false);

// A fixed-length record at the start of an existing file (the user
// record): one positioned write of all of `bytes` at offset 0 under the
// lock, then fdatasync (the bytes are on the disk when it returns; the
// file's times may follow later); no temporary file and no rename, so the
// file keeps its inode, links, owner and what follows the record. A
// missing file gives 2, a read-only one 5.
Status OverwriteSharedRecord(const std::string& host_path, std::string_view bytes);

// Appends `line` (which carries its own CR LF) with one write() on an
// O_APPEND descriptor, creating the file when missing. *written (when
// given) is how much of it went in, also on an error: a disk that fills up
// half-way leaves the start of the line in the log.
Status AppendLogLine(const std::string& host_path, std::string_view line, size_t* written = nullptr);

// Appends `line` (which carries its own CR LF) to a shared list, under the
// directory's lock (taken unless this process holds it): afterwards the
// file holds the whole line, or is as it was. The line goes on with one
// write() at the end and is fsynced; a short write (a full disk) or any
// error cuts the file back to its old length (a file this call created is
// removed again) and gives the error. A file whose last byte is no line end
// gets CR LF first, so the line always stands on its own.
Status AppendSharedLine(const std::string& host_path, std::string_view line);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_SHARED_FILE_H_
