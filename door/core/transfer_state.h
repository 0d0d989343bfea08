// What a transfer run keeps across the calls that deal with its files, one
// by one; lives in the door context.
#ifndef QELMO_DOOR_CORE_TRANSFER_STATE_H_
#define QELMO_DOOR_CORE_TRANSFER_STATE_H_

#include <cstdint>
#include <exception>

namespace qelmo {

struct TransferState {
  int16_t transfer_ok_count = 0;  // good files counted for this run
  bool first_completion = true;   // "Updating Download Counters..." not shown yet

  // The files of one upload are all dealt with, whatever happens half-way:
  // what ended the session (DoorEnded: a hang-up, the time limit) and the
  // first error (DoorError) are kept here until the last file is through
  // (EndUploadBatch, upload_processing.h).
  std::exception_ptr upload_session_end;
  std::exception_ptr upload_error;
  // The same for the files of one download (EndDownloadBatch,
  // downloads/completion.h): each sent file is accounted for.
  std::exception_ptr download_session_end;
  std::exception_ptr download_error;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_TRANSFER_STATE_H_
