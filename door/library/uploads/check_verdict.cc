/*
 * Sorts the checker's exit code into a verdict. JudgeCheck goes by the code first; only for 2 does
 * it search the reported lines, where the first one with a known phrase turns a damaged file into
 * one that was not checked and becomes the reason, with a hint from WithFix.
 */
#include "door/library/uploads/check_verdict.h"

#include <vector>

#include "common/text_util.h"

namespace qelmo {
namespace {

// The status a POSIX shell returns for a command it cannot find.
constexpr int kCheckNotStarted = 127;

bool SaysNotChecked(const std::string& line) {
  const std::string upper = UpperCased(line);
  for (const char* phrase : {"NOT CHECKED", "NOT BE CHECKED", "NOT TESTED"}) {
    if (upper.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// The fix for the causes a sysop meets first, after the checker's words.
std::string WithFix(const std::string& line) {
  const std::string upper = UpperCased(line);
  // Tested first, so a line such as "database not found" gets the database hint and not the one
  // about installing a program.
  if (upper.find("DATABASE") != std::string::npos) {
    return line + " (keep ClamAV's database current with freshclam, or set QELMO_CLAMAV_DB)";
  }
  if (upper.find("NOT FOUND") != std::string::npos) return line + " (install it or put it on the door's PATH)";
  return line;
}

}  // namespace

CheckOutcome JudgeCheck(int exit_code, const ProgramReport& report, std::string_view command) {
  CheckOutcome outcome;
  if (exit_code == 1) {
    outcome.verdict = CheckVerdict::kVirus;
  } else if (exit_code == kCheckNotStarted) {
    outcome.verdict = CheckVerdict::kNotChecked;
    std::string said = report.Last(1);
    if (said.empty()) said = "no such program";
    outcome.reason = std::string(command) + " could not be started (" + said +
                     "); the door's helpers scan and zzap must be in its helper directory or on PATH";
  } else if (exit_code == 2) {
    for (const std::string& line : report.Lines()) {
      if (SaysNotChecked(line)) {
        outcome.verdict = CheckVerdict::kNotChecked;
        outcome.reason = WithFix(line);
        return outcome;
      }
    }
    outcome.verdict = CheckVerdict::kDamaged;
  } else {
    outcome.verdict = CheckVerdict::kClean;
  }
  return outcome;
}

}  // namespace qelmo
