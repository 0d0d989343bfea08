/*
 * Forks a child to hold the lock and steers it over two pipes: a byte on held_ says the lock is
 * taken, a byte on release_ lets the child go. Call Held() before counting on the lock.
 */
#include "tests/support/held_write_lock.h"

#include <unistd.h>

#include "tests/support/test_processes.h"

namespace qelmo {

HeldWriteLock::HeldWriteLock(const std::function<SqliteDb()>& open) {
  if (pipe(held_) != 0 || pipe(release_) != 0) return;
  child_ = fork();
  if (child_ != 0) return;
  SqliteDb db = open();
  Result<SqliteTransaction> transaction = SqliteTransaction::Begin(db, SqliteTransaction::Kind::kWrite);
  char c = 'x';
  // Leaving through _exit keeps the test program's destructors and exit handlers from running in
  // the child.
  if (!transaction.ok() || write(held_[1], &c, 1) != 1 || read(release_[0], &c, 1) != 1) _exit(1);
  _exit(0);
}

HeldWriteLock::~HeldWriteLock() {
  if (child_ > 0) Release();
  for (int fd : {held_[0], held_[1], release_[0], release_[1]}) {
    if (fd >= 0) close(fd);
  }
}

bool HeldWriteLock::Held() {
  char c;
  return child_ > 0 && read(held_[0], &c, 1) == 1;
}

int HeldWriteLock::Release() {
  if (child_ <= 0) return -1;
  if (write(release_[1], "x", 1) != 1) return -1;
  const int code = WaitForChild(child_);
  child_ = -1;
  return code;
}

}  // namespace qelmo
