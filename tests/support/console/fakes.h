// Fakes of the platform edge for in-process tests of the door.
//
// FakeClock: a settable wall clock. Poll never sleeps: it first looks at the
// real descriptors with a zero timeout (so a test can mix a real socketpair
// with fake time), and otherwise advances fake time by the timeout, or only
// up to the next scheduled wake (scripted input, a carrier drop). A wait that
// would never end (timeout -1 and nothing scheduled), fake time running past
// its limit, or a long run of zero-timeout polls (a busy loop) fails the test
// and throws FakeClockStuck to unwind it.
//
// FakeLink records every WriteBlock, plays scripted input (at once, at a fake
// time, or once a number of bytes has been written), drops carrier on cue and
// counts the driver calls.
//
// FakeTerminal plays scripted local keys and counts renders, beeps and
// Suspend/Resume. FakeCommandRunner records command lines and returns
// scripted exit codes.
//
// ConsoleHarness wires them into a Console without a drop file on disk.
#ifndef QELMO_TESTS_SUPPORT_CONSOLE_FAKES_H_
#define QELMO_TESTS_SUPPORT_CONSOLE_FAKES_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "door/console/console.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/link/link.h"
#include "platform/program_report.h"
#include "platform/terminal/local_terminal.h"

namespace qelmo {

struct FakeClockStuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FakeClock : public Clock {
 public:
  FakeClock();  // 1994-06-01 12:00:00.000
  WallTime Now() override;
  int Poll(struct pollfd* fds, int nfds, int timeout_ms) override;

  void Set(const WallTime& t);
  void SetTimeOfDay(int hour, int minute, int second, int millisecond = 0);
  void Advance(int64_t ms);
  // Milliseconds since 1970-01-01 of the fake local time.
  int64_t NowMs() const { return now_ms_; }
  // Milliseconds since local midnight.
  int64_t MsOfDay() const;
  // Poll stops at this time even when its timeout is longer.
  void ScheduleWake(int64_t at_ms);

  int poll_calls = 0;
  std::vector<int> poll_timeouts;   // every timeout asked for
  int64_t limit_ms = 3LL * 24 * 3600 * 1000;  // fake time may pass this much in all
  int max_idle_zero_polls = 200000;

 private:
  int64_t now_ms_ = 0;
  int64_t start_ms_ = 0;
  int zero_polls_in_row_ = 0;
  std::set<int64_t> wakes_;
};

class FakeLink : public Link {
 public:
  explicit FakeLink(FakeClock* clock) : clock_(clock) {}

  // Script.
  void Input(const std::string& bytes);                      // available now
  void InputAt(int64_t at_ms, const std::string& bytes);     // at fake time
  void InputAfterBytes(uint64_t written, const std::string& bytes);  // once that much is written
  // Once `text` has been written (a caller answering a prompt the moment it
  // arrives); each such answer waits for the one before it.
  void InputAfterSent(const std::string& text, const std::string& bytes);
  void DropCarrierAt(int64_t at_ms);
  void DropCarrier() { carrier = false; }

  // Record.
  std::string Sent() const;       // every byte written, in order
  std::vector<std::string> writes;
  std::vector<int64_t> write_times;  // fake time of each write
  uint64_t bytes_written = 0;
  std::vector<uint64_t> purge_transmit_at;  // bytes_written at each PurgeTransmit
  std::vector<bool> dtr_history;
  int initialise_calls = 0;
  int deinitialise_calls = 0;
  int purge_receive_calls = 0;
  int status_calls = 0;
  int read_calls = 0;
  int total_calls() const;  // every Link function the door called

  // Behaviour.
  bool initialise_result = true;
  bool carrier = true;
  bool transmit_empty = true;
  // Status reports the transmit buffer busy this many times before it is
  // empty again (each Print then waits).
  int busy_statuses_per_write = 0;
  // OutputQueued reports `held_bytes` until this fake time (the caller has
  // not read everything yet although the link takes more), and also while
  // transmit_empty is false or the buffer is busy; 0 otherwise.
  int64_t output_leaves_at_ms = 0;
  size_t held_bytes = 1;
  bool ordinary_terminal = false;  // what OrdinaryTerminal() reports
  int line_checks = 0;  // LineDropped calls
  int hand_overs = 0;   // HandOver calls
  std::function<void()> on_status;  // runs at the start of every Status call

  bool Initialise() override;
  void Deinitialise() override;
  LinkStatus Status() override;
  void SetDtr(bool on) override;
  void PurgeTransmit() override;
  void PurgeReceive() override;
  int ReadByte() override;
  void WriteBlock(std::string_view bytes) override;
  int Descriptor() const override { return -1; }
  short WantedEvents() const override { return 0; }
  void Service(short) override { ++service_calls; }
  int DrainEstimateMs() override { return busy_left_ > 0 ? 5 : 0; }
  int CallerDescriptor() const override { return caller_descriptor; }
  void HandOver() override { ++hand_overs; }
  size_t OutputQueued() override;
  bool LineDropped() override;
  bool OrdinaryTerminal() const override { return ordinary_terminal; }
  int ByteMicroseconds() const override { return byte_microseconds; }
  int byte_microseconds = 0;  // a serial line's speed; 0 a socket's
  int service_calls = 0;
  int caller_descriptor = -1;

 private:
  struct Scripted {
    int64_t at_ms = 0;
    uint64_t after_bytes = 0;
    std::string bytes;
  };
  void Arrive();
  FakeClock* clock_;
  std::deque<Scripted> script_;
  std::deque<std::pair<std::string, std::string>> after_text_;  // text to wait for, then the bytes
  size_t text_search_from_ = 0;
  std::deque<unsigned char> received_;
  int64_t carrier_drop_at_ = -1;
  int busy_left_ = 0;
};

class FakeTerminal : public LocalTerminal {
 public:
  explicit FakeTerminal(FakeClock* clock) : clock_(clock) {}

  // Script.
  void Type(const std::string& chars);               // one key per character
  void Key(const LocalKey& key);
  void KeyAt(int64_t at_ms, const LocalKey& key);
  static LocalKey Alt(int scan);                     // Alt + letter by scan code
  static LocalKey Extended(int scan);                // "\0" + scan

  // Record.
  int render_count = 0;
  int beep_count = 0;
  int suspend_count = 0;
  std::string suspended_screen;  // row 3 of the screen the last Suspend drew
  std::vector<std::string> rendered_rows;  // rows 1-25 (trimmed) of the last Render
  int resume_count = 0;
  bool present = true;

  bool Present() const override { return present; }
  int InputDescriptor() const override { return -1; }
  void Service(short) override {}
  bool KeyWaiting() override;
  LocalKey PeekKey() override;
  LocalKey ReadKey() override;
  void Render(const ScreenModel& screen) override {
    ++render_count;
    rendered_rows.clear();
    for (int row = 1; row <= ScreenModel::kRows; ++row) rendered_rows.push_back(screen.RowTextTrimmed(row));
  }
  void Beep() override { ++beep_count; }
  void Suspend(const ScreenModel& screen) override {
    ++suspend_count;
    suspended_screen = screen.RowTextTrimmed(3);
  }
  void Resume() override { ++resume_count; }

 private:
  void Arrive();
  FakeClock* clock_;
  std::deque<std::pair<int64_t, LocalKey>> script_;
  std::deque<LocalKey> queue_;
};

class FakeCommandRunner : public CommandRunner {
 public:
  struct Call {
    std::string command_line;
    Attach attach;
    int caller_fd;
  };
  int Run(const std::string& command_line, Attach attach, int caller_fd = -1) override;
  // Recorded as a call whose command line is the words joined by blanks.
  int RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd = -1) override;
  int RunShell() override;
  void SetLineCheck(std::function<bool()> line_dropped) override { line_check = std::move(line_dropped); }
  void SetChildEnvironment(std::vector<std::pair<std::string, std::string>> variables) override {
    child_variables = std::move(variables);
  }
  void SetReport(ProgramReport* kept) override { report = kept; }

  std::vector<Call> calls;
  std::vector<std::vector<std::string>> programs;  // argv of each RunProgram
  std::function<bool()> line_check;
  std::vector<std::pair<std::string, std::string>> child_variables;  // as set for the programs now
  std::deque<int> exit_codes;   // returned in order; 0 when used up
  int shell_calls = 0;
  std::function<void(const Call&)> on_run;  // runs inside Run (e.g. writes a log)
  // Said by each Run or RunProgram on the local side, in order, into the
  // report the door set for it (if any); "" when used up.
  std::deque<std::string> says;
  ProgramReport* report = nullptr;  // as the door set it now
  std::function<void()> on_shell;
};

// A Console on the fakes. Start() fills the drop-file values and the clock as
// OpenConsole would, without a drop file on disk and without sending
// anything; OpenConsole itself can be used as well (with a drop file written
// into a TempDir): open_link then hands out `link`.
struct ConsoleHarness {
  explicit ConsoleHarness(bool local_mode = false);

  void Start(int minutes = 60, const std::string& speed = "2400");
  // Everything the caller received.
  std::string Sent() const { return link_ptr ? link_ptr->Sent() : std::string(); }

  FakeClock clock;
  FakeTerminal terminal{&clock};
  FakeCommandRunner runner;
  Console console;
  FakeLink* link_ptr = nullptr;       // owned by console.link once opened
  std::unique_ptr<FakeLink> pending;  // handed out by open_link
  int open_link_calls = 0;
  int open_link_port = -1;
};

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_CONSOLE_FAKES_H_
