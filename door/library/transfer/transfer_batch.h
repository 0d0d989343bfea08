// The files of one transfer, each dealt with whatever happens half-way:
// what ended the session (DoorEnded: a hang-up, the time limit, the
// sysop) and the first error (DoorError) are kept while the other files go
// on, and raised by Finish once the last one is through. Once the session
// has ended the caller is gone: nothing more is said to him (Talk), and
// each question takes its fixed answer.
//
// A batch lives in the scope of what hands it its files: an upload
// request's named files, a download's list, or one direction of a
// transfer log (ProcessTransferLog). One that ends without Finish (an
// exception through it) forgets what it kept.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_BATCH_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_BATCH_H_

#include <exception>
#include <utility>

#include "door/console/door_exit.h"

namespace qelmo {

class TransferBatch {
 public:
  // Which of the two Finish raises when both were kept.
  enum class Raises { kSessionEndFirst, kErrorFirst };

  explicit TransferBatch(Raises raises) : raises_(raises) {}
  TransferBatch(const TransferBatch&) = delete;
  TransferBatch& operator=(const TransferBatch&) = delete;

  // The session ended during the batch.
  bool CallerGone() const { return session_end_ != nullptr; }

  // Runs `talk` (messages and prompts to the caller) unless the caller is
  // gone; an ending inside it is kept. False when `talk` did not run to its
  // end.
  template <typename Body>
  bool Talk(Body&& talk) {
    if (CallerGone()) return false;
    try {
      talk();
      return true;
    } catch (const DoorEnded&) {
      KeepSessionEnd();
      return false;
    }
  }

  // Inside a handler of DoorEnded, or of DoorError: keeps the exception
  // being handled, unless one of its kind is kept already.
  void KeepSessionEnd();
  void KeepError();

  // True the first time it is asked only: whether this is the batch's
  // first file (a download says once that it counts).
  bool FirstFile() { return std::exchange(first_file_, false); }

  // Raises what was kept, in the order the batch was made with; nothing
  // when nothing was. What it raises is forgotten.
  void Finish();

 private:
  Raises raises_;
  bool first_file_ = true;
  std::exception_ptr session_end_;
  std::exception_ptr error_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_BATCH_H_
