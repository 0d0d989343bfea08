// Another node holding a database's write lock: a child process that opens
// the database, begins a write transaction and keeps it until released, so
// a test can see what a node that finds the database busy does.
#ifndef QELMO_TESTS_SUPPORT_HELD_WRITE_LOCK_H_
#define QELMO_TESTS_SUPPORT_HELD_WRITE_LOCK_H_

#include <sys/types.h>

#include <functional>

#include "platform/sqlite_db.h"

namespace qelmo {

class HeldWriteLock {
 public:
  // Starts the child, which opens its connection with `open`.
  explicit HeldWriteLock(const std::function<SqliteDb()>& open);
  // Releases the lock if Release was not called.
  ~HeldWriteLock();
  HeldWriteLock(const HeldWriteLock&) = delete;
  HeldWriteLock& operator=(const HeldWriteLock&) = delete;

  // Waits until the child has the lock; false when it could not take it.
  bool Held();
  // Lets go and waits for the child: its exit code, 0 when it had held
  // the lock.
  int Release();

 private:
  int held_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
};

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_HELD_WRITE_LOCK_H_
