/*
 * The pieces a transfer run is built from: a batch file that cleans up after itself, the driver's
 * run on the caller's line, the judgement by time, and the messages when nothing was sent or the
 * driver did not start.
 */
#include "door/library/transfer/transfer_run.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/external_program.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/core/sysop_report.h"
#include "platform/command_line.h"

namespace qelmo {

TemporaryBatchFile::~TemporaryBatchFile() {
  // A guard that never wrote leaves a file already at that path alone.
  if (written_) unlink(path_.c_str());
}

Status TemporaryBatchFile::Write(const std::vector<std::string>& lines) {
  // Marked before the write: a half-written file goes too.
  written_ = true;
  return WriteBatchFile(path_, lines);
}

void FileNotSent(Console& c) {
  Print(c, std::string("\n\r") + "File not Sent...");
  HitEnter(c);
}

// E.g. 230400 bytes at 9600 baud and 0.95: 24 * 11.5 / 60 * 0.95 = 4.37, so 4 minutes is too fast
// and 5 is not.
bool EndedTooFast(int64_t combined_bytes, int32_t baud_rate, float efficiency, int elapsed_minutes) {
  // A rate of 0 or less counts as 1, which keeps the division defined.
  const float baud = baud_rate > 0 ? static_cast<float>(baud_rate) : 1.0f;
  float expected = static_cast<float>(combined_bytes) / baud * 11.5f / 60.0f;
  expected = efficiency * expected;
  if (expected == 0.0f) expected = 1.0f;
  return static_cast<float>(elapsed_minutes) < expected;
}

// The screen is cleared first, so the hint lands on its top row.
int RunDriver(Console& c, const std::string& line, ProgramReport* said) {
  ClearLocal(c);
  if (c.state.local_mode) ShowLocal(c, kLocalTransferHint);
  ExternalProgram driver;
  driver.command_line = line;
  driver.attach = Attach::kCaller;
  driver.report = said;
  return RunExternal(c, driver);
}

void ReportDriverNotStarted(Door& d, int exit_code, const ProgramReport& said, std::string_view purpose,
                            std::string_view command) {
  if (exit_code != kDriverNotStarted) return;
  // With nothing said by the driver, the report still needs a reason between its brackets.
  std::string what = said.Last(2);
  if (what.empty()) what = "no such program";
  ReportToSysop(d, std::string(purpose) + " could not start \"" + std::string(command) + "\" (" + what +
                       "): install the driver (lrzsz has sz, rz, sb, rb, sx and rx) or put it on the door's PATH");
}

}  // namespace qelmo
