// The end of a download request: the log-off question, "Hit enter to start
// Download...", the driver's run and the judgement of its result, and the
// accounting of what was sent.
//
// Result types: "D" reads the transfer log named by DSZLOG, whose files go
// to the side of their direction; "E" takes the driver's exit code (0 good)
// from "dl.bat"; "O" judges by the time the run took. An "E" or "O" run of
// a list ("@" + list file) is accounted once per line of the list.
#ifndef QELMO_DOOR_LIBRARY_DOWNLOADS_RUN_DOWNLOAD_H_
#define QELMO_DOOR_LIBRARY_DOWNLOADS_RUN_DOWNLOAD_H_

#include <cstdint>
#include <string>

#include "door/library/transfer/protocol_menu.h"
#include "door/library/transfer/transfer_log_reader.h"

namespace qelmo {

struct Door;

enum class RunEnd {
  kMainMenu,  // aborted, failed, or back from an aborted timed log-off
  kDone,      // the request goes on (more tagged files?)
};

// The run of `spec` (one full path, or "@" + a list file) of
// `combined_bytes` bytes with `protocol`.
RunEnd RunDownload(Door& d, const ChosenProtocol& protocol, const std::string& spec, int64_t combined_bytes,
                   const TransferSides& sides);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_DOWNLOADS_RUN_DOWNLOAD_H_
