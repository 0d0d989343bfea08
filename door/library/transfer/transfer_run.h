// What every transfer run shares: the driver's run on the caller's line, the
// batch file an "E" or "O" protocol runs through, the judgement of a run by
// the time it took, and "File not Sent...".
//
// Drivers run through RunExternal on the caller's line (stdin and stdout),
// never with their stderr on it: a Zmodem stream must stay clean. A driver
// that outlasts the caller's line or the session's time is ended by the
// door, which then ends as for carrier loss or the time limit.
#ifndef QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_RUN_H_
#define QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_RUN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "platform/program_report.h"

namespace qelmo {

struct Console;
struct Door;

// The batch file an "E" or "O" protocol runs through; its exit code is the
// driver's.
inline constexpr char kDriverBatchFile[] = "dl.bat";

// A batch file of the door's own that lives as long as this guard: written
// by Write, deleted when the guard ends, however the run ends (a hang-up
// throws through it).
class TemporaryBatchFile {
 public:
  explicit TemporaryBatchFile(std::string host_path) : path_(std::move(host_path)) {}
  ~TemporaryBatchFile();
  TemporaryBatchFile(const TemporaryBatchFile&) = delete;
  TemporaryBatchFile& operator=(const TemporaryBatchFile&) = delete;

  // Writes `lines` (WriteBatchFile).
  Status Write(const std::vector<std::string>& lines);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool written_ = false;
};

// "File not Sent..." and "Hit Enter To Continue...".
void FileNotSent(Console& c);

// The "O" judgement: true when `elapsed_minutes` is below what
// `combined_bytes` needs at `baud_rate` (11.5 bits a byte) scaled by
// `efficiency` (0.01 per percent; an expectation of exactly 0 becomes 1).
bool EndedTooFast(int64_t combined_bytes, int32_t baud_rate, float efficiency, int elapsed_minutes);

// Said on the local screen before a driver runs in local mode, where the
// driver talks to the sysop's own terminal.
inline constexpr char kLocalTransferHint[] =
    "Local transfer on this terminal: press Ctrl-X five times to abort it.\r\n";

// Exit code of a run whose program could not be started (the interpreter's
// "Bad command or file name", qelmo-xfer's "cannot start sz").
inline constexpr int kDriverNotStarted = 127;

// Runs `line` on the caller's line, the local screen cleared (in local mode
// with kLocalTransferHint on it); its exit code. What the driver and the
// interpreter said on the local side is kept in `said`.
int RunDriver(Console& c, const std::string& line, ProgramReport* said);

// After a run that could not start its driver (kDriverNotStarted), tells the
// sysop (sysop_report.h): `purpose` ("Download protocol Zmodem"), the
// protocol's `command`, what was said, and the fix. Nothing for any other
// code. Called back in the node's directory, since it writes "error.qx".
void ReportDriverNotStarted(Door& d, int exit_code, const ProgramReport& said, std::string_view purpose,
                            std::string_view command);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_TRANSFER_TRANSFER_RUN_H_
