// The door console: one caller's link, the local screen with its status line
// on row 25, keys and line input, the session clock, the text display engine
// and the sysop's keys. One Console exists per run; every operation takes it
// by reference, so a test can run any screen with a fake link, terminal,
// clock and command runner (tests/support/console/fakes.h).
//
// This header is the Console itself: its platform edge, its state and its
// bookkeeping. Each operation is declared by the part of the console that
// runs it (console_output.h, keys.h, show_text.h, ...); a caller includes
// the parts it uses. console_internal.h lists the parts in their order.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "door/console/local_feeder.h"
#include "door/drop_files/drop_file.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/link/link.h"
#include "platform/terminal/local_terminal.h"
#include "platform/terminal/screen_model.h"

namespace qelmo {

struct ConsoleState {
  bool local_mode = true;
  int comm_port = -1;           // COM digit - 1; -1 local mode
  std::string node_text = "1";
  int ansi_screens = 0;
  int inactivity_limit = 120;   // seconds
  int32_t time_allowed = 0;     // seconds, from the drop file
  int32_t session_start = 0;    // clock seconds when the console was opened
};

// What the console keeps for itself between calls: display and wait
// bookkeeping. Only the console's own files reach it (Bookkeeping() in
// console_internal.h); everybody else goes through MarkLocalScreenStale and
// RedrawLocal.
struct ConsoleBookkeeping {
  // Output accounting for the cheap key test between display pieces.
  uint64_t bytes_since_input_check = 0;
  // Display pieces, and texts printed inside an OutputBatch, not yet fed to
  // the local screen (PrintPiece, console_internal.h; PrintNoClock): fed in
  // one run before anything else writes, reads or draws the screen. Never
  // holds a form feed.
  std::string local_pending;
  // Bytes written by the display engine since the display began: past
  // kFeederStartBytes (local_screen.cc) the local screen is fed by `feeder`.
  uint64_t display_bytes = 0;
  // The worker feeding the local screen during a long display, kept until
  // the door's next touch of the screen after it (null otherwise): while it
  // holds text, only it touches `screen` (SyncLocal, console_internal.h).
  std::unique_ptr<LocalFeeder> feeder;
  // The screen generation last drawn on the local terminal; anything else
  // means the terminal must be drawn at the next wait.
  uint64_t rendered_generation = ~uint64_t{0};
  // When it was last drawn (MonotonicMs): a look without waiting draws it
  // at most every kBusyDrawIntervalMs (console_wait.cc).
  int64_t rendered_at_ms = INT64_MIN / 2;
  // Set by the display engine while it writes pieces: the link then collects
  // them into blocks instead of writing each one at once.
  bool batch_output = false;
  // OutputBatch objects alive (console_output.h), and when Print last
  // handed the link its queue during one (CoarseMilliseconds).
  int output_batches = 0;
  int64_t output_pushed_ms = 0;
  // Counts ConsoleWait calls, so the display engine knows when time may have
  // passed since its last time check.
  uint64_t wait_count = 0;
  // Descriptors that reported a hang-up or error and are no longer polled (a
  // broken link is a carrier loss; a vanished local terminal is simply left
  // alone).
  bool link_broken = false;
  bool local_gone = false;
  // The minutes last written on the status line (the time check writes them
  // only when they change).
  int last_minutes_shown = -100000;
  // The door is on its way out after the caller stopped taking output (time
  // limit or inactivity in an output wait): output is queued without waiting
  // for room, and EndDoor's bounded drain is the last chance it gets.
  bool ending = false;
  // Clock second at which the current wait for a key began (-1 outside
  // one): an output wait inside it counts inactivity from there.
  int32_t key_wait_start = -1;
  // The wait after a program that had the line (line_settle.h): while
  // `settle_pending`, what the door prints waits in `settle_held` and no
  // key is read; the door's own work goes on meanwhile.
  bool settle_pending = false;
  int64_t settle_start_ms = 0;
  int64_t settle_quiet_from_ms = 0;
  int settle_quiet_ms = 0;
  int settle_look_ms = 1;
  std::string settle_held;
};

struct Console {
  // Platform edge. `open_link` makes the link for a COM digit (1 = COM1);
  // by default MakeLinkForPort.
  Clock* clock = nullptr;
  LocalTerminal* local = nullptr;
  CommandRunner* runner = nullptr;
  std::function<std::unique_ptr<Link>(int port_number)> open_link;
  std::unique_ptr<Link> link;   // null in local mode

  ScreenModel screen{ScreenModel::Options{.protect_status_row = true, .form_feed_clears = false}};
  ConsoleState state;
  DropFile drop;

  // Where OpenConsole reads the drop file (host path, in `drop_format`;
  // `drop_name` is how messages name it). Empty: DORINFO<node>.DEF or
  // LOCAL.DEF in the current directory.
  std::string drop_path;
  DropFormat drop_format = DropFormat::kDorinfo;
  std::string drop_name;
  // The seconds handed on to a later OpenConsole where the drop file is
  // never rewritten (DOOR32.SYS), as the upload credit does.
  std::optional<int32_t> time_handed_on;
  // The caller's line is the door's own standard input and output, as the
  // drop file hands it over (a QELMO_COMn of "stdio" says so by itself).
  bool stdio_is_callers_line = false;
  // Which line OpenConsole chose, for the sysop ("QELMO_COM1=fd:3"), and
  // whether it is the serial port nobody named (QELMO_COMn unset).
  std::string line_described;
  bool line_is_default_device = false;

 private:
  ConsoleBookkeeping bookkeeping_;
  friend ConsoleBookkeeping& Bookkeeping(Console& c);
};

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_H_
