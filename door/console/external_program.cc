// Outside programs that talk to the caller: the hand-off of the line and the
// local terminal, and taking both back.
#include <algorithm>
#include <cstdint>
#include <string>

#include "door/console/console.h"
#include "door/console/console_end.h"
#include "door/console/console_internal.h"
#include "door/console/console_wait.h"
#include "door/console/external_program.h"
#include "door/console/keys.h"
#include "door/console/line_settle.h"
#include "door/console/open_console.h"
#include "door/console/session_clock.h"
#include "platform/signals.h"

namespace qelmo {
namespace {

// The local terminal belongs to the program for as long as it runs, and is
// taken back however the run ends.
class LocalHandOff {
 public:
  explicit LocalHandOff(Console& c) : c_(c) { SuspendLocal(c_); }
  ~LocalHandOff() { ResumeLocal(c_); }
  LocalHandOff(const LocalHandOff&) = delete;
  LocalHandOff& operator=(const LocalHandOff&) = delete;

 private:
  Console& c_;
};

// The runner asks this while the program runs (about once a second); it
// holds a reference to the console only for the run. A program that
// outlasts the caller's line or the session's time is ended: a protocol
// driver on a link that stays open but silent would otherwise wait for
// ever. What ended it is kept, so the door can end the same way.
class LineCheck {
 public:
  LineCheck(CommandRunner& runner, Console& c, bool on_line) : runner_(runner) {
    if (!on_line) {
      runner_.SetLineCheck(nullptr);  // the sysop's own program on his terminal
      return;
    }
    runner_.SetLineCheck([this, &c] {
      if (c.link != nullptr && c.link->LineDropped()) {
        line_dropped_ = true;
        return true;
      }
      if (c.clock != nullptr && SecondsLeft(c) <= 0) {
        time_ran_out_ = true;
        return true;
      }
      return false;
    });
  }
  ~LineCheck() { runner_.SetLineCheck(nullptr); }
  LineCheck(const LineCheck&) = delete;
  LineCheck& operator=(const LineCheck&) = delete;
  bool line_dropped() const { return line_dropped_; }
  bool time_ran_out() const { return time_ran_out_; }

 private:
  CommandRunner& runner_;
  bool line_dropped_ = false;
  bool time_ran_out_ = false;
};

// The program's own variables are set for its run only.
class ChildEnvironment {
 public:
  ChildEnvironment(CommandRunner& runner, const ExternalProgram& program) : runner_(runner) {
    runner_.SetChildEnvironment(program.environment);
  }
  ~ChildEnvironment() { runner_.SetChildEnvironment({}); }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

 private:
  CommandRunner& runner_;
};

// What the program says is kept in its report for this run only.
class ReportForRun {
 public:
  ReportForRun(CommandRunner& runner, const ExternalProgram& program) : runner_(runner) {
    runner_.SetReport(program.report);
  }
  ~ReportForRun() { runner_.SetReport(nullptr); }
  ReportForRun(const ReportForRun&) = delete;
  ReportForRun& operator=(const ReportForRun&) = delete;

 private:
  CommandRunner& runner_;
};

// The line is lent to the program: blocking while it runs, re-initialised
// however the run ends (the door must never read a blocking line).
class LineHandOff {
 public:
  LineHandOff(Console& c, bool on_line) : c_(c) {
    if (on_line) c_.link->HandOver();
  }
  ~LineHandOff() { ReopenLink(c_); }
  LineHandOff(const LineHandOff&) = delete;
  LineHandOff& operator=(const LineHandOff&) = delete;

 private:
  Console& c_;
};

}  // namespace

int RunExternal(Console& c, const ExternalProgram& program) {
  // What the door said last must reach the caller before the program
  // speaks, and a key typed ahead is not the program's.
  WaitOutputBeforeProgram(c);
  FlushInput(c);
  StopLocalFeeder(c);  // no thread across the fork

  const bool on_line = !c.state.local_mode && c.link != nullptr;
  int exit_code = -1;
  bool line_dropped = false;
  bool time_ran_out = false;
  {
    LineHandOff line(c, on_line);
    LocalHandOff terminal(c);
    if (c.runner != nullptr) {
      LineCheck check(*c.runner, c, on_line);
      ChildEnvironment environment(*c.runner, program);
      ReportForRun report(*c.runner, program);
      Attach attach = program.attach;
      int caller_fd = -1;
      if (attach == Attach::kCaller) {
        caller_fd = on_line ? c.link->CallerDescriptor() : -1;
        if (caller_fd < 0) attach = Attach::kLocal;
      }
      exit_code = program.argv.empty() ? c.runner->Run(program.command_line, attach, caller_fd)
                                       : c.runner->RunProgram(program.argv, attach, caller_fd);
      line_dropped = check.line_dropped();
      time_ran_out = check.time_ran_out();
    }
  }
  if (line_dropped) CarrierLost(c);
  if (time_ran_out) TimeLimitExceeded(c);
  // The line settles while the door goes on with work that sends nothing.
  if (on_line && program.attach == Attach::kCaller) BeginLineSettle(c);
  FlushInput(c);
  return exit_code;
}

int RunAfterSessionEnd(Console& c, const ExternalProgram& program) {
  if (c.runner == nullptr) return -1;
  StopLocalFeeder(c);  // no thread across the fork
  LocalHandOff terminal(c);
  c.runner->SetLineCheck(nullptr);
  ReportForRun report(*c.runner, program);
  const Attach attach = program.attach == Attach::kCaller ? Attach::kLocalNoInput : program.attach;
  return program.argv.empty() ? c.runner->Run(program.command_line, attach)
                              : c.runner->RunProgram(program.argv, attach);
}

}  // namespace qelmo
