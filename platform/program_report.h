// What the programs of one run said on the local side (their standard error,
// and the interpreter's own messages such as "Bad command or file name"),
// kept so the door can put the reason for a failure where a BBS without a
// sysop at the screen keeps it: the system log and "error.qx".
//
// Only the last kProgramReportBytes bytes are kept (a driver's progress
// report is long and only its end says how the run ended). Lines() gives
// them as plain lines: LF or CR LF ends a line, a line a program rewrote
// in place with CR counts in its last form, control bytes are dropped and
// blank lines skipped; the bytes the programs send are theirs (a received
// file's name is the sender's), so nothing of them can end or forge a log
// line.
#ifndef QELMO_PLATFORM_PROGRAM_REPORT_H_
#define QELMO_PLATFORM_PROGRAM_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelmo {

inline constexpr size_t kProgramReportBytes = 4096;

class ProgramReport {
 public:
  void Add(std::string_view text);
  std::vector<std::string> Lines() const;
  // The last `count` lines joined by " / "; "" when nothing was said.
  std::string Last(size_t count) const;
  void Clear() {
    tail_.clear();
    cut_ = false;
  }

 private:
  std::string tail_;
  bool cut_ = false;  // bytes were dropped from the front
};

}  // namespace qelmo

#endif  // QELMO_PLATFORM_PROGRAM_REPORT_H_
