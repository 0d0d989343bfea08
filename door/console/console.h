// The door console: one caller's link, the local screen with its status line
// on row 25, keys and line input, the session clock, the text display engine
// and the sysop's keys. One Console exists per run; every operation takes it
// by reference, so a test can run any screen with a fake link, terminal,
// clock and command runner (tests/support/fakes.h).
//
// Every wait blocks in Clock::Poll on the link and the local keyboard, with a
// timeout up to the next clock event; nothing spins.
//
// Ending the door (EndDoor, and everything that calls it: HangUp paths,
// carrier loss, inactivity, the time limit) throws DoorEnded, which unwinds
// to main. No file is written on that path.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/console/drop_file.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/link.h"
#include "platform/local_terminal.h"
#include "platform/screen_model.h"

namespace qelmo {

// Extended keys as the key model has them.
inline const std::string kKeyF10 = std::string("\0\x44", 2);
inline const std::string kKeyUp = std::string("\0\x48", 2);
inline const std::string kKeyDown = std::string("\0\x50", 2);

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
  // Display pieces not yet fed to the local screen (console_output.h,
  // PrintPiece): fed in one run before anything else writes, reads or draws
  // the screen. Never holds a form feed.
  std::string local_pending;
  // The screen generation last drawn on the local terminal; anything else
  // means the terminal must be drawn at the next wait.
  uint64_t rendered_generation = ~uint64_t{0};
  // Set by the display engine while it writes pieces: the link then collects
  // them into blocks instead of writing each one at once.
  bool batch_output = false;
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

 private:
  ConsoleBookkeeping bookkeeping_;
  friend ConsoleBookkeeping& Bookkeeping(Console& c);
};

// How UpdateClock is asked (the numbers are the codes of the time check).
enum class ClockUpdate : int {
  kTimeCheck = 0,      // minutes on the status line; the time limit ends the call
  kReadOnly = 1,       // read the clock, show nothing
  kRedrawStatus = 2,   // redraw the status line (the minutes follow at the next check)
};

// ShowText's modes: where the text comes from, what the caller's keys do
// while it is written and what happens at its end.
enum class TextMode : int {
  kText = 0,            // text; a listed key stops it
  kTextThenKey = 1,     // text; a listed key stops it, else wait for one
  kTextNoWait = 2,      // as kText (ShowPrompt's "no wait" form)
  kTextPausable = 3,    // text; P pauses, S or a listed key stops it
  kFileThenKey = 4,     // file; a listed key stops it, else wait for one
  kFile = 5,            // file; a listed key stops it
  kFilePaged = 6,       // file after a "S to Stop or P to Pause" header; P, S
  kFilePauseOnly = 7,   // file after a "P to Pause" header; P
};

// ShowPrompt's `how`: mode kTextThenKey, kTextNoWait or kTextPausable.
enum class PromptHow : int {
  kWaitForKey = 0,
  kNoWait = 1,
  kPausable = 2,
};

// --- Link and output ------------------------------------------------------
// OpenConsole runs all 12 steps; a missing drop file or a line that cannot be
// opened ends the door at once (DoorEnded with kExitStartUpFailure and the
// reason) after the local message.
void OpenConsole(Console& c, int node);
void Print(Console& c, std::string_view text);
void PrintLine(Console& c, std::string_view text);
void NewLines(Console& c, int n);
void PrintNoClock(Console& c, std::string_view text);
void SendToCaller(Console& c, std::string_view text);
void SendBell(Console& c);
void ShowLocal(Console& c, std::string_view text);
void StatusMessage(Console& c, std::string_view text);
void ClearScreen(Console& c);
void ClearLocal(Console& c);
// The local terminal no longer shows the screen model (an outside program or
// the sysop's shell had it): the next wait draws the whole screen again.
void MarkLocalScreenStale(Console& c);
// True once the caller's line was found broken (a hang-up or error on it).
bool LinkBroken(Console& c);
// MarkLocalScreenStale, then draw the whole screen now.
void RedrawLocal(Console& c);
void WriteAt(Console& c, std::string_view text, int row, int column);
void WriteAtColour(Console& c, std::string_view text, int row, int column, uint8_t attribute, int page = 0);
// Waits until everything written has left: the link's queue and, where the
// device tells, the kernel's (Link::OutputQueued). Print itself only waits
// for room (WaitOutputRoom, console_wait.h). Every output wait runs the
// sysop keys and carrier check and, while the caller takes nothing, the time
// limit and the inactivity hang-up.
void WaitOutputEmpty(Console& c);
// Drops what is queued for the caller: the link's queue, and the kernel's
// where the device allows it (a terminal or serial port).
void FlushOutput(Console& c);
// Hands what the link still holds to its descriptor now, without waiting
// (Print does this itself outside the display engine's piece loop).
void PushOutput(Console& c);
void DtrControl(Console& c, bool on);
void HangUp(Console& c);
[[noreturn]] void CarrierLost(Console& c);
[[noreturn]] void EndDoor(Console& c);
void ReopenLink(Console& c, int port);
void PauseTicks(Console& c, int ticks);

// --- Keys and line input ---------------------------------------------------
std::string ReadKey(Console& c);
bool KeyWaiting(Console& c);
void WaitForKey(Console& c);
std::string GetKey(Console& c);
std::string InputLine(Console& c, std::string_view prompt, std::string_view field_colour, int maximum);
void HitEnter(Console& c);
void FlushInput(Console& c);
void SetInactivityLimit(Console& c, int minutes);
bool LocalKeyWaiting(Console& c);

// --- Session clock and status line -------------------------------------------
int32_t TickCount(Console& c);     // ticks since local midnight, 1193180/65536 Hz
int32_t ClockSeconds(Console& c);  // TickCount \ 18
void StartClock(Console& c);
void UpdateClock(Console& c, ClockUpdate code);
int MinutesLeft(Console& c);
[[noreturn]] void TimeLimitExceeded(Console& c);

// --- Sysop keys, chat and shell -----------------------------------------------
void CheckSysopKeys(Console& c);
void DosShell(Console& c);
void SysopChat(Console& c);

// --- Outside programs that talk to the caller -----------------------------------
struct ExternalProgram {
  // What runs: a command line for the command interpreter, or, when `argv`
  // is not empty, that one program started directly with these words.
  std::string command_line;
  std::vector<std::string> argv;
  // kCaller: on the caller's line (protocol drivers, the archive viewer); on
  // the sysop's terminal in local mode or when the link has no descriptor a
  // program can use. kLocalNoInput: programs that must read nobody's keys
  // (the virus scanner, the tape command). kLocal: the sysop's terminal.
  Attach attach = Attach::kCaller;
  // Passed to ReopenLink afterwards: the drop file's COM digit - 1, not below 0.
  int port = 0;
  // Variables set in this program's environment only ("NAME", value).
  std::vector<std::pair<std::string, std::string>> environment;
};

// The one way the door runs an outside program while a caller is on: waits
// until all output has left or is queued where the program cannot get ahead
// of it (WaitOutputBeforeProgram, console_wait.h), drops what the caller typed,
// hands the local terminal over and the line with blocking descriptors
// (Link::HandOver), runs the program with the runner's line check watching
// the caller's line (a hang-up ends the program), takes the terminal back
// and redraws it, re-initialises the link (ReopenLink, also when the run
// ends with an exception) and
// drops what the program left unread on the line, so that no stray protocol
// byte answers the next prompt. The runner's check also ends a program that
// runs past the session's time. When the check ended the program, the door
// ends as for carrier loss (CarrierLost) or the time limit
// (TimeLimitExceeded). Returns the program's exit code as the runner gives
// it; -1 when the console has no runner.
int RunExternal(Console& c, const ExternalProgram& program);

// Runs a program of the door's own after the session has ended (the
// caller's hang-up, the time limit, the sysop's keys) while the door still
// finishes work that must not be left half done, such as checking files
// already received: nothing waits for or touches the caller's line again,
// and neither the line nor the clock ends the program (a hang-up signal
// still does, by the runner's own rule). The local terminal is handed over
// and taken back as by RunExternal. kCaller counts as kLocalNoInput. The
// program's exit code; -1 when the console has no runner.
int RunAfterSessionEnd(Console& c, const ExternalProgram& program);

// --- Text display ----------------------------------------------------------------
void ShowText(Console& c, std::string_view text, TextMode mode, std::string& keys);
std::string ShowPrompt(Console& c, std::string_view text, std::string_view keys, PromptHow how);
void ShowPagedFile(Console& c, std::string_view file_name, bool pause_only);
std::string ShowScreen(Console& c, std::string_view base_name, std::string_view keys, bool no_wait);
void DataFileNotFound(Console& c);

// The built-in first name shown by OpenConsole for the "|" key, and the
// start-up check that it is unaltered.
const std::string& BuiltInName();
bool BuiltInNameIntact();

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_H_
