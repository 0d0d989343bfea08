// What one transfer run hands from the protocol choice to the driver run,
// the transfer-log reader, the download completion and the upload
// processing. Reset by each protocol choice; lives in the door context.
#ifndef QELMO_DOOR_CORE_TRANSFER_STATE_H_
#define QELMO_DOOR_CORE_TRANSFER_STATE_H_

#include <cstdint>
#include <exception>
#include <string>

namespace qelmo {

struct TransferState {
  // The protocol picked in the menu.
  std::string chosen_command;               // trailing blanks removed
  std::string chosen_result_type;           // "E", "D" or "O"
  std::string chosen_protocol_description;  // trailing blanks removed
  float chosen_efficiency = 1.0f;           // efficiency percent * 0.01
  int chosen_batch_limit = 1;

  int16_t transfer_ok_count = 0;  // good files counted for this run
  bool first_completion = true;   // "Updating Download Counters..." not shown yet
  bool logoff_after = false;      // log off when the download is done
  int32_t minutes_before = 0;     // minutes left just before the driver ran
  uint8_t transfer_exit_code = 0;
  std::string transfer_size_text;  // bytes, decimal
  std::string transfer_file_path;  // full path of the file handed on

  // The files of one upload are all dealt with, whatever happens half-way:
  // what ended the session (DoorEnded: a hang-up, the time limit) and the
  // first error (DoorError) are kept here until the last file is through
  // (EndUploadBatch, upload_processing.h).
  std::exception_ptr upload_session_end;
  std::exception_ptr upload_error;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_TRANSFER_STATE_H_
