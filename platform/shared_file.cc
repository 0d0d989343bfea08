#include "platform/shared_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/text_util.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"

namespace qelmo {
namespace {

// A waiting node looks at the hang-up check this often; without a timer
// (none could be made) it tries the lock this often instead.
constexpr long long kLockWakeNs = 100LL * 1000 * 1000;
constexpr long kLockPollNs = 50L * 1000 * 1000;
constexpr int kMaxLinkDepth = 40;

std::atomic<bool (*)()> wait_check{nullptr};

// The directories whose lock this process holds, with whether that lock is
// the in-place fallback. Process-wide by nature: OFD locks taken twice in
// one process wait on each other, so the second taker must be told here.
// Entries carry the holder's pid: a forked child inherits the table but is
// another node, so it waits (bounded) like one.
struct HeldLock {
  pid_t pid = 0;
  bool in_place = false;
};
struct HeldLocks {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, HeldLock> in_place;
};

HeldLocks& Held() {
  static HeldLocks held;
  return held;
}

// Drops this process's entry (a forked child's copy of its parent's entry
// stays for the parent's sake only in the parent).
void Unregister(HeldLocks& held, std::pair<dev_t, ino_t> key) {
  auto it = held.in_place.find(key);
  if (it != held.in_place.end() && it->second.pid == getpid()) held.in_place.erase(it);
}

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string BaseNameOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// Follows symlinks in the last component until a non-link (or a missing
// name), so a rewrite changes the file the link points to.
Status ResolveLinks(const std::string& host_path, std::string* target) {
  std::string current = host_path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = current;
      return Status::Ok();
    }
    char buffer[PATH_MAX];
    ssize_t n = readlink(current.c_str(), buffer, sizeof buffer);
    if (n < 0) return StatusFromErrno(errno, current);
    if (n == 0 || static_cast<size_t>(n) >= sizeof buffer) {
      return Status::DosError(kDosPathNotFound, current + ": a link to no usable name");
    }
    std::string link(buffer, static_cast<size_t>(n));
    current = link[0] == '/' ? link : JoinHost(DirectoryOf(current), link);
  }
  return Status::DosError(kDosPathNotFound, host_path + ": " + std::strerror(ELOOP));  // a loop of links
}

Status NulInName() { return Status::DosError(kDosPathNotFound, "a NUL byte in the file name"); }

Status NoRegularFile(const std::string& host_path) {
  return Status::DosError(kDosAccessDenied, host_path + " is no regular file");
}

bool DirectoryKey(const std::string& directory, std::pair<dev_t, ino_t>* key) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *key = {st.st_dev, st.st_ino};
  return true;
}

// Whether this process holds the lock of `directory`, and which kind.
bool HeldHere(const std::string& directory, bool* in_place) {
  std::pair<dev_t, ino_t> key;
  if (!DirectoryKey(directory, &key)) return false;
  HeldLocks& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  auto it = held.in_place.find(key);
  if (it == held.in_place.end() || it->second.pid != getpid()) return false;
  *in_place = it->second.in_place;
  return true;
}

long long NowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

extern "C" void OnLockWake(int) {}

// The wake-up signal's handler does nothing (and has no SA_RESTART, so a
// blocking lock request returns EINTR). Set on every timed wait: a program
// may have reset all dispositions since (a child before exec does).
void InstallWakeHandler() {
  struct sigaction current {};
  if (sigaction(SharedLockWaitSignal(), nullptr, &current) == 0 && current.sa_handler == OnLockWake &&
      (current.sa_flags & SA_RESTART) == 0) {
    return;
  }
  struct sigaction wake {};
  wake.sa_handler = OnLockWake;
  sigemptyset(&wake.sa_mask);
  wake.sa_flags = 0;
  sigaction(SharedLockWaitSignal(), &wake, nullptr);
}

// A blocking lock request bounded by a timer: a periodic timer aimed at this
// thread interrupts the request, so the waiter can look at the clock and
// the hang-up check; the kernel wakes it the moment the lock is let go. The
// signal is blocked between requests, the period covers a signal taken just
// before a request starts, and what is left pending is taken on the way out,
// so the thread's mask and pending signals end as they were.
class TimedLockWait {
 public:
  TimedLockWait() {
    InstallWakeHandler();
    sigemptyset(&wake_set_);
    sigaddset(&wake_set_, SharedLockWaitSignal());
    pthread_sigmask(SIG_BLOCK, &wake_set_, &saved_mask_);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SharedLockWaitSignal();
    event._sigev_un._tid = gettid();
    timed_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  }
  ~TimedLockWait() {
    if (timed_) timer_delete(timer_);
    const struct timespec now = {0, 0};
    while (sigtimedwait(&wake_set_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  TimedLockWait(const TimedLockWait&) = delete;
  TimedLockWait& operator=(const TimedLockWait&) = delete;

  // One request, back after at most `left_ns` (a little more under load):
  // 0 when granted, else -1 with errno (EINTR when woken).
  int Request(int fd, struct flock* lock, long long left_ns) {
    if (!timed_) {
      // No timer: try, and sleep a little between tries.
      if (fcntl(fd, F_OFD_SETLK, lock) == 0) return 0;
      const int err = errno;
      const long long pause_ns = std::min<long long>(left_ns, kLockPollNs);
      struct timespec pause = {0, static_cast<long>(std::max<long long>(pause_ns, 1))};
      nanosleep(&pause, nullptr);
      errno = err == EAGAIN || err == EACCES ? EINTR : err;
      return -1;
    }
    const long long first_ns = std::clamp<long long>(left_ns, 1, kLockWakeNs);
    struct itimerspec period {};
    period.it_value = {static_cast<time_t>(first_ns / 1000000000LL), static_cast<long>(first_ns % 1000000000LL)};
    period.it_interval = {0, static_cast<long>(kLockWakeNs)};
    timer_settime(timer_, 0, &period, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &wake_set_, nullptr);
    const int rc = fcntl(fd, F_OFD_SETLKW, lock);
    const int err = errno;
    pthread_sigmask(SIG_BLOCK, &wake_set_, nullptr);
    errno = err;
    return rc;
  }

 private:
  sigset_t wake_set_;
  sigset_t saved_mask_;
  timer_t timer_{};
  bool timed_ = false;
};

// Takes an OFD lock of `type` on bytes [start, start + length) of `fd`
// (length 0: to the end), waiting until `deadline_ns`.
Status WaitForLock(int fd, short type, off_t start, off_t length, long long deadline_ns, int wait_ms,
                   const std::string& what) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);  // l_pid must be 0 for OFD locks
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Status::Ok();
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return StatusFromErrno(errno, "cannot lock " + what);
  std::optional<TimedLockWait> wait;
  for (;;) {
    bool (*give_up)() = wait_check.load();
    if (give_up != nullptr && give_up()) {
      return Status::DosError(kDosLockViolation, "gave up waiting for the lock on " + what + ": hang-up");
    }
    const long long left = deadline_ns - NowNs();
    if (left <= 0) {
      const std::string seconds = std::to_string(wait_ms / 1000) + "." + std::to_string(wait_ms % 1000 / 100);
      return Status::DosError(kDosLockViolation, "timed out after " + seconds + " s waiting for the lock on " + what +
                                                     " (held by another node)");
    }
    if (!wait) wait.emplace();
    if (wait->Request(fd, &lock, left) == 0) return Status::Ok();
    if (errno != EINTR) return StatusFromErrno(errno, "cannot lock " + what);
  }
}

void Unlock(int fd, off_t start, off_t length) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  fcntl(fd, F_OFD_SETLK, &lock);
}

// The lock file's queue. Its first bytes hold the next ticket (decimal);
// the locks lie far past them (on a share whose byte-range locks are
// mandatory a lock would bar reading the bytes it covers):
//   kTurnByte          the lock itself, write-locked by its holder (a door
//                      that locks the whole file excludes it as well);
//   kTicketGuardByte   held while a node draws a ticket;
//   kQueueBase + t     write-locked by the node holding ticket t, from
//                      drawing it until it lets go of the lock.
// A node draws a ticket, waits until no earlier ticket's byte is held (each
// earlier node has had its turn, given up, or died: the kernel drops a dead
// process's locks), then takes kTurnByte. So nodes get the lock in the
// order they asked for it, and a node that lets go and asks again queues
// behind those already waiting instead of taking it straight back. An
// unreadable or overgrown counter starts again at 0, which costs only the
// order for a while: kTurnByte alone keeps the nodes apart.
constexpr off_t kTurnByte = off_t{1} << 30;
constexpr off_t kTicketGuardByte = kTurnByte + 1;
constexpr off_t kQueueBase = kTurnByte + 4096;
constexpr long long kMaxTicket = 1LL << 40;
constexpr size_t kTicketWidth = 20;  // digits, then "\n"

// The next ticket as the counter holds it; 0 for a missing, short,
// garbled or overgrown counter. The caller holds the guard.
long long ReadNextTicket(int fd) {
  char text[kTicketWidth] = {};
  if (pread(fd, text, kTicketWidth, 0) != static_cast<ssize_t>(kTicketWidth)) return 0;
  long long ticket = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9' || ticket > kMaxTicket) return 0;
    ticket = ticket * 10 + (digit - '0');
  }
  return ticket > kMaxTicket ? 0 : ticket;
}

bool StoreNextTicket(int fd, long long next) {
  char text[kTicketWidth + 2];
  std::snprintf(text, sizeof text, "%020lld\n", next);
  return pwrite(fd, text, kTicketWidth + 1, 0) == static_cast<ssize_t>(kTicketWidth + 1);
}

// Waits for this node's turn on the lock file `fd`: draws a ticket, waits
// for the earlier ones, takes kTurnByte. The ticket's byte stays locked
// until `fd` is closed.
Status WaitForTurn(int fd, long long deadline_ns, int wait_ms, const std::string& what) {
  if (Status guarded = WaitForLock(fd, F_WRLCK, kTicketGuardByte, 1, deadline_ns, wait_ms, what); !guarded.ok()) {
    return guarded;
  }
  // A byte still held by a node from before the counter started again is
  // passed over. Without a place (the counter cannot be kept) the node
  // only waits for kTurnByte.
  long long ticket = ReadNextTicket(fd);
  long long mine = -1;
  for (int tries = 0; tries < 64; ++tries, ++ticket) {
    struct flock place;
    std::memset(&place, 0, sizeof place);
    place.l_type = F_WRLCK;
    place.l_whence = SEEK_SET;
    place.l_start = kQueueBase + static_cast<off_t>(ticket);
    place.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &place) != 0) continue;
    if (StoreNextTicket(fd, ticket + 1)) {
      mine = ticket;
    } else {
      Unlock(fd, place.l_start, 1);
    }
    break;
  }
  Unlock(fd, kTicketGuardByte, 1);
  if (mine > 0) {
    if (Status earlier = WaitForLock(fd, F_RDLCK, kQueueBase, static_cast<off_t>(mine), deadline_ns, wait_ms, what);
        !earlier.ok()) {
      return earlier;
    }
    Unlock(fd, kQueueBase, static_cast<off_t>(mine));
  }
  return WaitForLock(fd, F_WRLCK, kTurnByte, 1, deadline_ns, wait_ms, what);
}

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

Status OpenRegular(const std::string& host_path, int flags, UniqueFd* fd) {
  fd->reset(open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!*fd) return StatusFromErrno(errno, host_path);
  if (!IsRegular(fd->get())) {
    fd->reset();
    return NoRegularFile(host_path);  // a directory, FIFO or device is no file to use here
  }
  return Status::Ok();
}

// Refuses a target the sysop made read-only (no owner-write bit, the DOS
// read-only attribute) or that this user may not write, even where the
// directory would let a rename replace it.
Status CheckWritable(const std::string& target, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return NoRegularFile(target);
  if ((st.st_mode & S_IWUSR) == 0) return Status::DosError(kDosAccessDenied, target + " is read-only");
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return StatusFromErrno(EACCES, target);
  return Status::Ok();
}

// Temporaries are only ever made under the directory's lock, which the
// caller holds: any still there were left by a killed rewrite.
void RemoveStaleTemporaries(const std::string& directory) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return;
  const size_t prefix_length = std::strlen(kSharedTempPrefix);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kSharedTempPrefix, prefix_length) != 0) continue;
    unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

size_t TotalSize(std::span<const std::string_view> pieces) {
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  return total;
}

// Writes the pieces in order from `offset` on (pwritev), as many at a time
// as one call takes; false with errno set on an error.
bool WritePiecesAt(int fd, std::span<const std::string_view> pieces, off_t offset) {
  std::vector<struct iovec> batch;
  size_t next = 0;
  size_t skip = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    batch.clear();
    for (size_t i = next; i < pieces.size() && batch.size() < IOV_MAX; ++i) {
      const std::string_view piece = i == next ? pieces[i].substr(skip) : pieces[i];
      if (!piece.empty()) batch.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    if (batch.empty()) return true;
    const ssize_t n = pwritev(fd, batch.data(), static_cast<int>(batch.size()), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    offset += n;
    size_t done = static_cast<size_t>(n);
    while (next < pieces.size() && done >= pieces[next].size() - skip) {
      done -= pieces[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += done;
  }
  return true;
}

// *written: the whole new contents went in (a failed sync may follow).
Status RewriteInPlace(const std::string& target, std::span<const std::string_view> contents, Durability durability,
                      bool* written) {
  *written = false;
  UniqueFd fd;
  if (Status opened = OpenRegular(target, O_WRONLY, &fd); !opened.ok()) return opened;
  int err = 0;
  if (!WritePiecesAt(fd.get(), contents, 0) || ftruncate(fd.get(), static_cast<off_t>(TotalSize(contents))) != 0) {
    err = errno;
  } else {
    *written = true;
    if (durability == Durability::kDurable && fsync(fd.get()) != 0) err = errno;
  }
  if (!fd.Close() && err == 0) err = errno;
  return err == 0 ? Status::Ok() : StatusFromErrno(err, target);
}

// The old file's owner and group on the new one where the door may set
// them; else at least the group (allowed for a group the door is in).
void KeepOwner(int fd, const struct stat& old) {
  if (old.st_uid == geteuid() && old.st_gid == getegid()) return;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither could be kept: the file is the door's own from now on.
  }
}

// Fills the new file `fd` as a clone of the regular file `source` (its
// blocks shared, nothing copied) when the file system can and `source`
// holds `size` bytes; false leaves `fd` empty for the caller to write.
bool CloneInto(int fd, const std::string& source, size_t size) {
  if (source.empty()) return false;
  UniqueFd from;
  if (!OpenRegular(source, O_RDONLY, &from).ok()) return false;
  struct stat st;
  if (fstat(from.get(), &st) != 0 || static_cast<unsigned long long>(st.st_size) != size) return false;
  return ioctl(fd, FICLONE, from.get()) == 0;
}

// An unsynced copy that replaces an existing one is written over a spare
// file kept beside it (kSharedSparePrefix + the name), which then trades
// names with the copy, so the old copy is the next spare. Writing over
// pages and blocks the file system already holds, and freeing none, costs a
// fraction of making the file anew: the old copy's removal alone costs more
// than writing the new one. The copy is whole at every moment. *used is
// false when the spare cannot be used (the caller then goes the usual way):
// anything at the spare's name that is not a plain file of the door's own
// with one link is removed and never written through.
Status ReplaceThroughSpare(const std::string& target, const std::string& directory,
                           std::span<const std::string_view> contents, const struct stat& old,
                           const std::string& clone_of, bool* used) {
  *used = false;
  const std::string spare = JoinHost(directory, std::string(kSharedSparePrefix) + BaseNameOf(target));
  UniqueFd fd(open(spare.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) {
    if (!fd && errno != ELOOP) return Status::Ok();  // no spare can be made here
    fd.reset();
    unlink(spare.c_str());
    return Status::Ok();
  }
  *used = true;
  KeepOwner(fd.get(), old);
  const size_t size = TotalSize(contents);
  int err = 0;
  // Cloning (where it works) and writing both leave what lies past the new
  // end, which ftruncate cuts.
  const bool cloned = CloneInto(fd.get(), clone_of, size);
  if ((!cloned && !WritePiecesAt(fd.get(), contents, 0)) || ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
      fchmod(fd.get(), old.st_mode & 07777) != 0) {
    err = errno;
  }
  if (!fd.Close() && err == 0) err = errno;
  if (err == 0 && renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0 &&
      rename(spare.c_str(), target.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) {
    unlink(spare.c_str());
    return StatusFromErrno(err, "cannot replace " + target);
  }
  return Status::Ok();
}

// The rewrite proper; the caller holds the lock of `directory`. `clone_of`
// (may be empty) names a file that already holds `contents`. *replaced (when
// given) tells whether the new contents stand at the name, also when the
// result is an error of a later step (the directory's sync).
Status ReplaceLocked(const std::string& target, const std::string& directory,
                     std::span<const std::string_view> contents, bool in_place,
                     Durability durability = Durability::kDurable, const std::string& clone_of = std::string(),
                     bool* replaced = nullptr) {
  bool ignored = false;
  bool& done = replaced != nullptr ? *replaced : ignored;
  done = false;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return DirectoryStatusFromErrno(errno, target);
  if (exists) {
    if (Status writable = CheckWritable(target, old); !writable.ok()) return writable;
  }
  if (in_place) {
    if (exists) return RewriteInPlace(target, contents, durability, &done);
    return Status::DosError(kDosAccessDenied, "cannot create " + target + " in a directory the door may not write");
  }
  if (durability == Durability::kUnsynced && exists) {
    bool used = false;
    Status spared = ReplaceThroughSpare(target, directory, contents, old, clone_of, &used);
    done = used && spared.ok();
    if (used) return spared;
  }

  RemoveStaleTemporaries(directory);
  std::string temp = JoinHost(directory, std::string(kSharedTempPrefix) + BaseNameOf(target) + ".XXXXXX");
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    // A directory the door may not create files in, holding a file it may
    // write: the file is rewritten where it is.
    if (exists && (err == EACCES || err == EPERM)) return RewriteInPlace(target, contents, durability, &done);
    return DirectoryStatusFromErrno(err, "cannot create a file in " + directory);
  }
  const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
  if (exists) KeepOwner(fd.get(), old);
  int err = 0;
  // fchmod after fchown: a change of owner clears set-id bits.
  const bool sync = durability == Durability::kDurable;
  const bool cloned = CloneInto(fd.get(), clone_of, TotalSize(contents));
  if ((!cloned && !WritePiecesAt(fd.get(), contents, 0)) || fchmod(fd.get(), mode) != 0 ||
      (sync && fsync(fd.get()) != 0)) {
    err = errno;
  }
  if (!fd.Close() && err == 0) err = errno;
  if (err == 0 && !sync && exists && renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // An unsynced copy trades names with the old file, which then goes: a
    // rename over an existing file makes ext4 write the new data out at
    // once (its guard for programs that never fsync), the very cost an
    // unsynced copy is meant to leave to the kernel.
    unlink(temp.c_str());
    done = true;
    return Status::Ok();
  }
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return StatusFromErrno(err, "cannot replace " + target);
  }
  done = true;
  if (!sync) return Status::Ok();
  // Make the rename itself durable.
  UniqueFd dir_fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd && fsync(dir_fd.get()) != 0 && errno != EINVAL) err = errno;
  return err == 0 ? Status::Ok() : StatusFromErrno(err, "cannot sync " + directory);
}

// Runs `body(target, directory, in_place)` under the lock of the directory
// of the file `host_path` leads to, taking the lock unless this process
// already holds it.
template <typename Body>
Status UnderLock(const std::string& host_path, Body&& body) {
  if (HasNulByte(host_path)) return NulInName();
  std::string target;
  if (Status followed = ResolveLinks(host_path, &target); !followed.ok()) return followed;
  const std::string directory = DirectoryOf(target);
  bool in_place = false;
  std::optional<SharedFileLock> own;
  if (!HeldHere(directory, &in_place)) {
    own.emplace(target);
    if (!own->status().ok()) return own->status();
    in_place = own->in_place();
  }
  return body(target, directory, in_place);
}

}  // namespace

void SetSharedFileWaitCheck(bool (*give_up)()) { wait_check.store(give_up); }

int SharedLockWaitSignal() { return SIGRTMIN + 2; }

SharedFileLock::SharedFileLock(const std::string& host_path, int wait_ms) {
  if (!Acquire(host_path, wait_ms)) Release();
}

void SharedFileLock::Release() {
  // Closing the descriptors releases their OFD locks.
  file_fd_.reset();
  lock_fd_.reset();
  if (registered_) {
    HeldLocks& held = Held();
    std::lock_guard<std::mutex> guard(held.mutex);
    Unregister(held, {dir_dev_, dir_ino_});
    registered_ = false;
  }
}

bool SharedFileLock::Fail(Status status) {
  status_ = std::move(status);
  return false;
}

bool SharedFileLock::Acquire(const std::string& host_path, int wait_ms) {
  if (HasNulByte(host_path)) return Fail(NulInName());
  std::string target;
  if (Status followed = ResolveLinks(host_path, &target); !followed.ok()) {
    return Fail(Status::DosError(followed.dos_code(), "cannot follow the links of " + host_path));
  }
  const std::string directory = DirectoryOf(target);
  std::pair<dev_t, ino_t> key;
  if (!DirectoryKey(directory, &key)) return Fail(Status::DosError(kDosPathNotFound, "no directory " + directory));
  {
    HeldLocks& held = Held();
    std::lock_guard<std::mutex> guard(held.mutex);
    auto [it, added] = held.in_place.emplace(key, HeldLock{getpid(), false});
    if (!added && it->second.pid == getpid()) {
      return Fail(Status::DosError(kDosLockViolation, "this process already holds the lock on " + directory));
    }
    it->second = HeldLock{getpid(), false};
  }
  dir_dev_ = key.first;
  dir_ino_ = key.second;
  registered_ = true;
  const long long deadline = NowNs() + static_cast<long long>(wait_ms) * 1000000LL;

  const std::string lock_path = JoinHost(directory, kSharedLockFileName);
  lock_fd_.reset(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0664));
  if (lock_fd_) {
    if (!IsRegular(lock_fd_.get())) return Fail(NoRegularFile(lock_path));
    if (Status waited = WaitForTurn(lock_fd_.get(), deadline, wait_ms, directory); !waited.ok()) {
      return Fail(std::move(waited));
    }
    // Excludes a node that could not open the lock file and locks the
    // target itself.
    file_fd_.reset(open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file_fd_ && !IsRegular(file_fd_.get())) file_fd_.reset();
    if (file_fd_) {
      if (Status waited = WaitForLock(file_fd_.get(), F_RDLCK, 0, 0, deadline, wait_ms, target); !waited.ok()) {
        return Fail(std::move(waited));
      }
    }
    return true;
  }
  const int lock_errno = errno;
  const std::string cannot = "cannot create " + lock_path;
  if (lock_errno != EACCES && lock_errno != EPERM) return Fail(DirectoryStatusFromErrno(lock_errno, cannot));
  // The fallback: a write lock on the target itself, checked again after
  // each wait in case a lock-file holder replaced the file meanwhile.
  for (;;) {
    if (!OpenRegular(target, O_RDWR, &lock_fd_).ok()) return Fail(StatusFromErrno(lock_errno, cannot));
    if (Status waited = WaitForLock(lock_fd_.get(), F_WRLCK, 0, 0, deadline, wait_ms, target); !waited.ok()) {
      return Fail(std::move(waited));
    }
    struct stat locked, current;
    if (fstat(lock_fd_.get(), &locked) == 0 && stat(target.c_str(), &current) == 0 &&
        locked.st_dev == current.st_dev && locked.st_ino == current.st_ino) {
      break;
    }
    lock_fd_.reset();
  }
  in_place_ = true;
  HeldLocks& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  held.in_place[key] = HeldLock{getpid(), true};
  return true;
}

SharedFileLock::~SharedFileLock() { Release(); }

Result<UniqueFd> OpenFileForReading(const std::string& host_path) {
  if (HasNulByte(host_path)) return NulInName();
  UniqueFd opened;
  if (Status status = OpenRegular(host_path, O_RDONLY, &opened); !status.ok()) return status;
  return opened;
}

Status ReadWholeFile(const std::string& host_path, std::string* contents, bool* exists, size_t limit) {
  contents->clear();
  if (exists != nullptr) *exists = false;
  Result<UniqueFd> opened = OpenFileForReading(host_path);
  if (!opened.ok()) {
    if (opened.status().dos_code() == kDosFileNotFound && exists != nullptr) return Status::Ok();
    return opened.status();
  }
  UniqueFd fd = std::move(*opened);
  const auto too_large = [&] {
    return Status::DosError(kDosOutOfMemory, host_path + " is larger than " + std::to_string(limit) + " bytes");
  };
  struct stat st;
  const bool sized = fstat(fd.get(), &st) == 0;
  if (sized && static_cast<unsigned long long>(st.st_size) > limit) {
    return too_large();
  }
  // Read straight into the string: the known size and one byte more (to
  // see the end) at once; a file that grows while read grows the string.
  contents->resize(sized ? static_cast<size_t>(st.st_size) + 1 : 16384);
  size_t used = 0;
  for (;;) {
    if (used == contents->size()) {
      const size_t cap = limit == SIZE_MAX ? limit : limit + 1;
      contents->resize(std::min(cap, std::max<size_t>(16384, used * 2)));
    }
    ssize_t n = read(fd.get(), contents->data() + used, contents->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Status failed = StatusFromErrno(errno, host_path);
      contents->clear();
      return failed;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > limit) {  // grew while read
      contents->clear();
      return too_large();
    }
  }
  contents->resize(used);
  if (exists != nullptr) *exists = true;
  return Status::Ok();
}

Status ReplaceFileContents(const std::string& host_path, std::string_view contents, Durability durability) {
  return ReplaceFileWithPieces(host_path, std::span<const std::string_view>(&contents, 1), durability);
}

Status ReplaceFileWithPieces(const std::string& host_path, std::span<const std::string_view> pieces,
                             Durability durability, bool* replaced) {
  if (replaced != nullptr) *replaced = false;
  return UnderLock(host_path, [&](const std::string& target, const std::string& directory, bool in_place) -> Status {
    return ReplaceLocked(target, directory, pieces, in_place, durability, std::string(), replaced);
  });
}

Status ReplaceFileWithCopyOf(const std::string& host_path, const std::string& source_host,
                             std::span<const std::string_view> pieces, Durability durability) {
  return UnderLock(host_path, [&](const std::string& target, const std::string& directory, bool in_place) -> Status {
    return ReplaceLocked(target, directory, pieces, in_place, durability, source_host);
  });
}

Status RewriteSharedFile(const std::string& host_path,
                         const std::function<bool(const std::string& old_contents, std::string* new_contents)>& edit,
                         bool missing_ok) {
  SharedFileLock lock(host_path);
  if (!lock.status().ok()) return lock.status();
  std::string old_contents;
  bool exists = false;
  if (Status read = ReadWholeFile(host_path, &old_contents, &exists); !read.ok()) return read;
  if (!exists && !missing_ok) return StatusFromErrno(ENOENT, host_path);
  std::string new_contents;
  if (!edit(old_contents, &new_contents)) return Status::Ok();
  return ReplaceFileContents(host_path, new_contents);
}

Status OverwriteSharedRecord(const std::string& host_path, std::string_view bytes) {
  return UnderLock(host_path, [&](const std::string& target, const std::string&, bool) -> Status {
    UniqueFd fd;
    if (Status opened = OpenRegular(target, O_WRONLY, &fd); !opened.ok()) return opened;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || (st.st_mode & S_IWUSR) == 0) {
      return Status::DosError(kDosAccessDenied, target + " is read-only");
    }
    int err = 0;
    // The record's bytes in place, its size unchanged: fdatasync puts them
    // on the disk without waiting for the journal to take the new mtime.
    if (!WriteAllAt(fd.get(), bytes, 0) || fdatasync(fd.get()) != 0) err = errno;
    if (!fd.Close() && err == 0) err = errno;
    return err == 0 ? Status::Ok() : StatusFromErrno(err, target);
  });
}

Status AppendLogLine(const std::string& host_path, std::string_view line, size_t* written) {
  size_t ignored = 0;
  size_t& done = written != nullptr ? *written : ignored;
  done = 0;
  if (HasNulByte(host_path)) return NulInName();
  // O_NONBLOCK: a FIFO in place of a log with nobody reading fails at once.
  UniqueFd fd(open(host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (!fd) return StatusFromErrno(errno, host_path);
  // One write() for the whole line; the loop only finishes a short write.
  int err = WriteAll(fd.get(), line, &done) ? 0 : errno;
  if (!fd.Close() && err == 0) err = errno;
  return err == 0 ? Status::Ok() : StatusFromErrno(err, host_path);
}

Status AppendSharedLine(const std::string& host_path, std::string_view line) {
  return UnderLock(host_path, [&](const std::string& target, const std::string&, bool) -> Status {
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool created = false;
    UniqueFd fd(open(target.c_str(), kFlags));
    if (!fd && errno == ENOENT) {
      fd.reset(open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
      created = fd.valid();
    }
    if (!fd) return StatusFromErrno(errno, target);
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return NoRegularFile(target);
    const off_t old_size = st.st_size;
    std::string whole;
    char last = '\n';
    if (old_size > 0 && pread(fd.get(), &last, 1, old_size - 1) == 1 && last != '\n') whole = "\r\n";
    whole.append(line);
    int err = 0;
    if (!WriteAll(fd.get(), whole) || fsync(fd.get()) != 0) err = errno != 0 ? errno : EIO;
    if (err != 0) {
      // Nothing of a line that did not fit stays behind.
      if (ftruncate(fd.get(), old_size) == 0) fsync(fd.get());
    }
    if (!fd.Close() && err == 0) {
      err = errno;
      if (truncate(target.c_str(), old_size) != 0) {
        // Nothing more can be done about it here; the error is reported.
      }
    }
    if (err != 0 && created) unlink(target.c_str());
    return err == 0 ? Status::Ok() : StatusFromErrno(err, target);
  });
}

}  // namespace qelmo
