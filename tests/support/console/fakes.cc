#include "tests/support/console/fakes.h"

#include <poll.h>

#include <gtest/gtest.h>

#include "door/console/keys.h"
#include "door/console/session_clock.h"

namespace qelmo {
namespace {

constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day at the very end: January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, where plain division would
  // give 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 1 June
  // is month 3, giving 92 = 31 + 30 + 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 is the day count of 1970-01-01 from 0000-03-01,
  // so that date comes out as 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March-based years.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365, or the last days of an era would spill into a
  // year too many: day 146096 gives 145999 / 365 = 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

// --- FakeClock -----------------------------------------------------------------

FakeClock::FakeClock() {
  Set(WallTime{1994, 6, 1, 12, 0, 0, 0});
  start_ms_ = now_ms_;
}

void FakeClock::Set(const WallTime& t) {
  now_ms_ = DaysFromCivil(t.year, t.month, t.day) * kDayMs +
            ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  // Setting the clock restarts the span that limit_ms measures. Time added by Advance does count,
  // and is checked at the next Poll that moves the clock.
  start_ms_ = now_ms_;
}

// Keeps the date, so an hour earlier than the present one moves the clock back.
void FakeClock::SetTimeOfDay(int hour, int minute, int second, int millisecond) {
  WallTime t = Now();
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  Set(t);
}

WallTime FakeClock::Now() {
  WallTime t;
  int64_t days = now_ms_ / kDayMs;
  int64_t ms = now_ms_ % kDayMs;
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}

int64_t FakeClock::MsOfDay() const { return now_ms_ % kDayMs; }

void FakeClock::Advance(int64_t ms) {
  // Zero and negative steps are ignored; going back takes Set or SetTimeOfDay.
  if (ms > 0) now_ms_ += ms;
}

// A set keeps the earliest wake in front and merges equal times, so scheduling one twice does no
// harm.
void FakeClock::ScheduleWake(int64_t at_ms) { wakes_.insert(at_ms); }

int FakeClock::Poll(struct pollfd* fds, int nfds, int timeout_ms) {
  ++poll_calls;
  poll_timeouts.push_back(timeout_ms);
  // Real descriptors (a socketpair in a test) answer at once if ready.
  bool any_fd = false;
  for (int i = 0; i < nfds; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd >= 0) any_fd = true;
  }
  if (any_fd) {
    int n = ::poll(fds, static_cast<nfds_t>(nfds), 0);
    // A ready descriptor, or an error from poll, is handed on without moving fake time.
    if (n != 0) {
      zero_polls_in_row_ = 0;
      return n;
    }
  }
  while (!wakes_.empty() && *wakes_.begin() <= now_ms_) wakes_.erase(wakes_.begin());
  if (timeout_ms == 0) {
    // The count starts over after a ready descriptor or a wait with a timeout, so only an unbroken
    // run fails. ADD_FAILURE records the failure and the exception gets out of the looping code.
    if (++zero_polls_in_row_ > max_idle_zero_polls) {
      ADD_FAILURE() << "busy loop: " << zero_polls_in_row_ << " zero-timeout polls in a row";
      throw FakeClockStuck("busy loop");
    }
    return 0;
  }
  zero_polls_in_row_ = 0;
  int64_t target;
  if (timeout_ms < 0) {
    if (wakes_.empty()) {
      if (any_fd) {
        // A real descriptor may still answer; give it a real moment.
        int n = ::poll(fds, static_cast<nfds_t>(nfds), 5000);
        if (n != 0) return n;
      }
      ADD_FAILURE() << "wait without end: Poll(-1) with nothing scheduled";
      throw FakeClockStuck("wait without end");
    }
    // Wakes already reached were dropped above, so this one lies ahead; otherwise time would stand
    // still.
    target = *wakes_.begin();
  } else {
    target = now_ms_ + timeout_ms;
    // At 1000 with a timeout of 500 and a wake at 1200, time moves to 1200 and not 1500.
    if (!wakes_.empty() && *wakes_.begin() < target) target = *wakes_.begin();
  }
  if (any_fd) {
    // Let a real peer get a word in without really waiting the fake time.
    int n = ::poll(fds, static_cast<nfds_t>(nfds), 1);
    if (n != 0) return n;
  }
  now_ms_ = target;
  if (now_ms_ - start_ms_ > limit_ms) {
    ADD_FAILURE() << "fake time ran past its limit";
    throw FakeClockStuck("fake time limit");
  }
  // A wake returns 0 just like a full timeout, so the caller has to look at its link and keys
  // again to see what came.
  return 0;
}

// --- FakeLink ----------------------------------------------------------------

void FakeLink::Input(const std::string& bytes) {
  // Stored unsigned, so that byte 0xFF is read as 255 and not as the -1 with which ReadByte
  // reports an empty queue.
  for (unsigned char ch : bytes) received_.push_back(ch);
}

void FakeLink::InputAt(int64_t at_ms, const std::string& bytes) {
  script_.push_back({at_ms, 0, bytes});
  if (clock_) clock_->ScheduleWake(at_ms);
}

void FakeLink::InputAfterBytes(uint64_t written, const std::string& bytes) {
  // The time of -1 marks an entry that waits for a byte count. It needs no wake, as WriteBlock
  // itself calls Arrive.
  script_.push_back({-1, written, bytes});
}

void FakeLink::InputAfterSent(const std::string& text, const std::string& bytes) {
  after_text_.push_back({text, bytes});
}

void FakeLink::DropCarrierAt(int64_t at_ms) {
  carrier_drop_at_ = at_ms;
  if (clock_) clock_->ScheduleWake(at_ms);
}

void FakeLink::Arrive() {
  const int64_t now = clock_ ? clock_->NowMs() : 0;
  // The whole script is walked, not just its head, because entries by time and by byte count can
  // come due in any order. Those due together arrive in the order they were added.
  for (auto it = script_.begin(); it != script_.end();) {
    bool due = it->at_ms >= 0 ? it->at_ms <= now : bytes_written >= it->after_bytes;
    if (due) {
      Input(it->bytes);
      it = script_.erase(it);
    } else {
      ++it;
    }
  }
  while (!after_text_.empty()) {
    // Searches all writes joined, so a prompt split over two writes is found. The search starts
    // behind the last match: two answers to the same prompt need that prompt sent twice.
    const size_t at = Sent().find(after_text_.front().first, text_search_from_);
    if (at == std::string::npos) break;
    text_search_from_ = at + after_text_.front().first.size();
    Input(after_text_.front().second);
    after_text_.pop_front();
  }
  // Comes after the input, so bytes due at the same moment are still queued. The drop time stays
  // set, so carrier set back to true later is cleared again.
  if (carrier_drop_at_ >= 0 && now >= carrier_drop_at_) carrier = false;
}

std::string FakeLink::Sent() const {
  std::string all;
  for (const auto& w : writes) all += w;
  return all;
}

int FakeLink::total_calls() const {
  // Writes, transmit purges and DTR changes have no counter of their own; the lengths of their
  // records are added instead.
  return initialise_calls + deinitialise_calls + purge_receive_calls + status_calls + read_calls +
         static_cast<int>(writes.size() + purge_transmit_at.size() + dtr_history.size()) +
         service_calls;
}

bool FakeLink::Initialise() {
  ++initialise_calls;
  return initialise_result;
}

void FakeLink::Deinitialise() { ++deinitialise_calls; }

LinkStatus FakeLink::Status() {
  ++status_calls;
  // Runs before Arrive, so input or a carrier drop that the hook arranges already shows in this
  // status.
  if (on_status) on_status();
  Arrive();
  LinkStatus s;
  s.carrier = carrier;
  s.data_ready = !received_.empty();
  // Each Status uses up one busy report: with busy_statuses_per_write at 2, the two calls after a
  // write say busy and the third reports transmit_empty.
  if (busy_left_ > 0) {
    --busy_left_;
    s.transmit_empty = false;
  } else {
    s.transmit_empty = transmit_empty;
  }
  return s;
}

size_t FakeLink::OutputQueued() {
  // Only looks at busy_left_ without lowering it, so asking here does not shorten the busy spell.
  const bool held = !transmit_empty || busy_left_ > 0 || (clock_ && clock_->NowMs() < output_leaves_at_ms);
  return held ? held_bytes : 0;
}

bool FakeLink::LineDropped() {
  ++line_checks;
  Arrive();
  return !carrier;
}

void FakeLink::SetDtr(bool on) { dtr_history.push_back(on); }

void FakeLink::PurgeTransmit() { purge_transmit_at.push_back(bytes_written); }

void FakeLink::PurgeReceive() {
  ++purge_receive_calls;
  // Input already due is brought in first and purged with the rest; otherwise it would turn up
  // after the purge.
  Arrive();
  received_.clear();
}

int FakeLink::ReadByte() {
  ++read_calls;
  Arrive();
  if (received_.empty()) return -1;
  int ch = received_.front();
  received_.pop_front();
  return ch;
}

void FakeLink::WriteBlock(std::string_view bytes) {
  writes.emplace_back(bytes);
  write_times.push_back(clock_ ? clock_->NowMs() : 0);
  bytes_written += bytes.size();
  // Set, not added: a further write starts the busy spell afresh instead of lengthening it.
  busy_left_ = busy_statuses_per_write;
  // Called once the write is on record, so an answer waiting for this text or byte count is there
  // before the next read.
  Arrive();
}

// --- FakeTerminal ------------------------------------------------------------

void FakeTerminal::Type(const std::string& chars) {
  for (char ch : chars) queue_.push_back(LocalKey{std::string(1, ch), false, 0});
}

void FakeTerminal::Key(const LocalKey& key) { queue_.push_back(key); }

void FakeTerminal::KeyAt(int64_t at_ms, const LocalKey& key) {
  // Arrive takes keys from the front only, so they must be added in time order; a later key in
  // front holds back an earlier one behind it.
  script_.emplace_back(at_ms, key);
  if (clock_) clock_->ScheduleWake(at_ms);
}

// The explicit length of 1 is needed because the literal would otherwise end at its NUL and add
// nothing.
LocalKey FakeTerminal::Alt(int scan) { return LocalKey{std::string("\0", 1) + char(scan), true, scan}; }

LocalKey FakeTerminal::Extended(int scan) { return LocalKey{std::string("\0", 1) + char(scan), false, scan}; }

void FakeTerminal::Arrive() {
  const int64_t now = clock_ ? clock_->NowMs() : 0;
  while (!script_.empty() && script_.front().first <= now) {
    queue_.push_back(script_.front().second);
    script_.pop_front();
  }
}

bool FakeTerminal::KeyWaiting() {
  Arrive();
  return !queue_.empty();
}

LocalKey FakeTerminal::PeekKey() {
  Arrive();
  // An empty queue gives a default LocalKey, so callers tell a real key by asking KeyWaiting
  // first.
  return queue_.empty() ? LocalKey{} : queue_.front();
}

LocalKey FakeTerminal::ReadKey() {
  Arrive();
  if (queue_.empty()) return LocalKey{};
  LocalKey k = queue_.front();
  queue_.pop_front();
  return k;
}

// --- FakeCommandRunner ---------------------------------------------------------

int FakeCommandRunner::Run(const std::string& command_line, Attach attach, int caller_fd) {
  // Recorded before the hook runs, so on_run sees its own call as the last in `calls`.
  calls.push_back({command_line, attach, caller_fd});
  if (on_run) on_run(calls.back());
  if (!says.empty()) {
    if (report != nullptr) report->Add(says.front());
    // Taken off even when no report is set, which keeps the texts in step with the runs.
    says.pop_front();
  }
  if (exit_codes.empty()) return 0;
  int code = exit_codes.front();
  exit_codes.pop_front();
  return code;
}

int FakeCommandRunner::RunProgram(const std::vector<std::string>& argv, Attach attach, int caller_fd) {
  programs.push_back(argv);
  std::string line;
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
  // Goes through Run, so programs and command lines draw on the same exit codes, texts and hook.
  // Words are not quoted; `programs` keeps their exact bounds.
  return Run(line, attach, caller_fd);
}

int FakeCommandRunner::RunShell() {
  ++shell_calls;
  if (on_shell) on_shell();
  return 0;
}

// --- ConsoleHarness ----------------------------------------------------------

ConsoleHarness::ConsoleHarness(bool local_mode) {
  // The console gets pointers into this harness, and open_link captures `this`, so the harness
  // must stay where it was built.
  console.clock = &clock;
  console.local = &terminal;
  console.runner = &runner;
  console.state.local_mode = local_mode;
  console.state.comm_port = local_mode ? -1 : 0;
  pending = std::make_unique<FakeLink>(&clock);
  // Kept because ownership moves on to the console; it is valid only as long as that link lives.
  link_ptr = pending.get();
  console.open_link = [this](int port_number) -> std::unique_ptr<Link> {
    ++open_link_calls;
    open_link_port = port_number;
    // The move leaves `pending` null, so a second opening gets no link.
    return std::move(pending);
  };
}

void ConsoleHarness::Start(int minutes, const std::string& speed) {
  DropFile& d = console.drop;
  d.bbs_name = "Test BBS";
  d.sysop_first_name = "Sam";
  d.sysop_last_name = "Sysop";
  d.com_port_text = console.state.local_mode ? "COM0" : "COM1";
  d.speed_text = speed;
  d.first_name = "John";
  d.last_name = "Doe";
  d.city = "Springfield";
  d.graphics = "1";
  d.security_text = "100";
  d.time_allowed = minutes * 60;
  d.comm_port = console.state.comm_port;
  d.loaded = true;
  console.state.time_allowed = d.time_allowed;
  console.state.inactivity_limit = 240;
  // Hands the link over without open_link, so open_link_calls does not count it. If open_link has
  // already given it out, `pending` is null and console.link is left alone.
  if (!console.state.local_mode && pending) console.link = std::move(pending);
  StartClock(console);
  UpdateClock(console, ClockUpdate::kReadOnly);
  UpdateClock(console, ClockUpdate::kRedrawStatus);
}

}  // namespace qelmo
