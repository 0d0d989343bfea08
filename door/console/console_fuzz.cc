// Caller input of any bytes into line input, the display engine and the
// chat: nothing may crash, hang or let a line grow past its maximum. The
// door ends (DoorEnded) when the input runs out and the inactivity time-out
// hangs up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "door/console/console.h"
#include "door/console/door_exit.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "door/console/sysop_chat.h"

namespace qelmo {
namespace {

// Runs one console operation per input, in memory, with no device and no real waiting. The first
// byte picks the operation, the second sets its limit or mode, and the rest is queued in ByteLink
// as what the caller typed. Time moves only when the console polls StepClock, so waits run
// instantly and the same bytes give the same run.
class StepClock : public Clock {
 public:
  WallTime Now() override {
    WallTime t;
    int64_t ms = now_ms_ % 86400000;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
  }
  int Poll(struct pollfd*, int, int timeout_ms) override {
    // A zero or negative timeout still costs 1 ms, so a loop that polls without blocking also gets
    // to its time limits.
    now_ms_ += timeout_ms > 0 ? timeout_ms : 1;
    return 0;
  }
  // 86,340,000 ms is 23:59:00, so a session crosses midnight after one simulated minute and Now()
  // wraps to 0:00.
  int64_t now_ms_ = 23LL * 3600 * 1000 + 59 * 60 * 1000;  // near midnight
};

class ByteLink : public Link {
 public:
  explicit ByteLink(std::string input) : input_(input.begin(), input.end()) {}
  bool Initialise() override { return true; }
  void Deinitialise() override {}
  LinkStatus Status() override { return LinkStatus{true, !input_.empty(), true}; }
  void SetDtr(bool) override {}
  void PurgeTransmit() override {}
  void PurgeReceive() override {}
  int ReadByte() override {
    if (input_.empty()) return -1;
    // Through unsigned char, byte 0xFF reads as 255 and cannot be mistaken for the -1 that means
    // empty.
    int b = static_cast<unsigned char>(input_.front());
    input_.pop_front();
    return b;
  }
  void WriteBlock(std::string_view) override {}
  int Descriptor() const override { return -1; }
  short WantedEvents() const override { return 0; }
  void Service(short) override {}
  int DrainEstimateMs() override { return 0; }
  int CallerDescriptor() const override { return -1; }

 private:
  std::deque<char> input_;
};

}  // namespace
}  // namespace qelmo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelmo;
  if (size < 2) return 0;
  StepClock clock;
  std::unique_ptr<LocalTerminal> terminal = MakeNullTerminal();
  // Declared after the clock and terminal, so it is destroyed before the objects its raw pointers
  // refer to.
  Console c;
  c.clock = &clock;
  c.local = terminal.get();
  c.state.local_mode = false;
  c.state.comm_port = 0;
  c.state.time_allowed = 3600;
  c.state.inactivity_limit = 240;
  const int op = data[0] % 4;
  // Signed, from -39 to 39: byte 200 becomes -56, then -16, and the length check below allows 16
  // characters.
  const int maximum = static_cast<int8_t>(data[1]) % 40;
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  c.link = std::make_unique<ByteLink>(input);
  StartClock(c);
  try {
    if (op == 0) {
      std::string line = InputLine(c, "? ", "\x1b[44m", maximum);
      if (line.size() > static_cast<size_t>(std::abs(maximum))) std::abort();
    } else if (op == 1) {
      // The same bytes serve as the displayed text and as the keys typed during it.
      ShowText(c, input, static_cast<TextMode>(data[1] % 4), "LDUQ");
    } else if (op == 2) {
      SysopChat(c);
    } else {
      ShowLocal(c, input);
      StatusMessage(c, input);
    }
  } catch (const DoorEnded&) {
  }
  return 0;
}
