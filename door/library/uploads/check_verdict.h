// What the upload check's run means for the file. The checker's exit code
// says most of it (1 a virus was found and the file renamed, 2 not passed,
// anything else clean); what it and the interpreter said on the local side
// (ProgramReport) tells a file that could not be checked at all from a
// damaged archive:
//   kNotChecked  exit code 127 (the checker could not be started: "Bad
//                command or file name"), or 2 with a line of the report
//                saying the file was "not checked", "could not be checked"
//                or "NOT TESTED" (any case): no virus database, clamscan or
//                an archive tool missing, a file too large to scan whole.
//                `reason` is that line (with the fix when it names a
//                missing database or a program not found), or for 127 the
//                command and what was said, with the fix.
//   kDamaged     any other 2 (damaged, encrypted, a bomb): "Corrupted Archive".
// A file that was not checked is held unlisted like a damaged one; the
// sysop is told why, since every upload fails the same way until the
// check is put right.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_CHECK_VERDICT_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_CHECK_VERDICT_H_

#include <string>
#include <string_view>

#include "platform/program_report.h"

namespace qelmo {

enum class CheckVerdict { kClean, kVirus, kDamaged, kNotChecked };

struct CheckOutcome {
  CheckVerdict verdict = CheckVerdict::kDamaged;
  std::string reason;  // with kNotChecked
};

// `command` is the check's line of "s.bat" ("Scan.exe NAME  /NOMEM").
CheckOutcome JudgeCheck(int exit_code, const ProgramReport& report, std::string_view command);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_CHECK_VERDICT_H_
