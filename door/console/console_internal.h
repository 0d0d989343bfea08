// The console's inside, for the files of door/console and their tests only
// (the layering check refuses it anywhere else): the bookkeeping, and the
// calls the console's parts make of each other that no caller makes.
//
// The parts, in order; each includes only parts before it (the layering
// check holds the same list):
//   door_exit         DoorEnded and DoorError (no Console)
//   local_feeder      the local screen's worker thread (no Console)
//   console           the Console; this header
//   local_screen      the sysop's copy of the caller's screen, the status line
//   session_clock     the tick count, the minutes left, the time check
//   console_wait      the one wait (poll), drawing the local terminal
//   line_settle       the wait after a program that had the line
//   console_output    Print and the other writes to the caller
//   console_end       hang-up, carrier loss, time limit, inactivity, EndDoor
//   dos_shell         the sysop's shell
//   sysop_keys        the sysop's keys and the carrier check
//   output_wait       the waits for the caller to take output
//   keys              keys, the key test, the wait for a key
//   line_input        the line editor
//   show_text         the display engine
//   sysop_chat        chat
//   open_console      start-up
//   external_program  outside programs on the caller's line
//
// Two calls run against that order, and both go through this header: the
// time check (UpdateClock) ends the door at the time limit
// (TimeLimitExceeded), which writes; and every write waits for room
// (WaitOutputRoom), which runs the sysop's keys and the endings, which
// write. Everything else here is called by its own part or later ones.
#ifndef QELMO_DOOR_CONSOLE_CONSOLE_INTERNAL_H_
#define QELMO_DOOR_CONSOLE_CONSOLE_INTERNAL_H_

#include <cstdint>
#include <string_view>

#include "door/console/console.h"
#include "platform/link/link.h"

namespace qelmo {

inline ConsoleBookkeeping& Bookkeeping(Console& c) { return c.bookkeeping_; }

// The caller's link; null in local mode.
inline Link* ActiveLink(Console& c) { return (!c.state.local_mode && c.link) ? c.link.get() : nullptr; }

// --- local_screen.cc

// Waits until the worker feeding a long display has fed all it was handed
// (nothing without one); after the display, also stops and joins it.
// Whatever touches `c.screen` itself calls this or FlushLocal first.
void SyncLocal(Console& c);
// Whether a worker still has text of a display to feed.
bool LocalFeederBusy(Console& c);
// The display engine's hand-off of pending pieces: once the display is long,
// to the worker (started here, during a display only), in large blocks and
// without waiting for it; otherwise FlushLocal.
void PassLocal(Console& c);
// The end of a display: a worker is handed the rest and left to feed it
// while the door goes on (the next SyncLocal ends it); without one, or when
// the display ends in an exception, the pieces are fed at once.
void EndDisplayLocal(Console& c);
// Stops and joins the worker, once it has fed all it was handed (nothing
// without one): before a program or the sysop's shell is started, so no
// thread is alive across a fork.
void StopLocalFeeder(Console& c);
// The status line drawn again: the caller's name, the line's speed (or
// "Local Mode") and the security level; the minutes follow at the next time
// check (UpdateClock's kRedrawStatus).
void DrawStatusLine(Console& c);

// --- session_clock.cc: for the console's own waits, so that each can block
// in poll() exactly up to its next event.

// session_start + time_allowed - now, now day-corrected against session_start,
// computed in 64 bits and saturated to the 32-bit range.
int32_t SecondsLeft(Console& c);
// Clock seconds now, day-corrected against `reference`.
int32_t ClockSecondsSince(Console& c, int32_t reference);
// Milliseconds since local midnight now, day-corrected against `reference`
// (an earlier reading; 0 for none), for waits shorter than a tick.
int64_t ClockMsSince(Console& c, int64_t reference);
// Milliseconds (at least 1) until the day-corrected clock seconds, compared
// with `reference`, reach `target`.
int MsUntilClockSecond(Console& c, int32_t target, int32_t reference);
// Milliseconds (at least 1) until the day-corrected tick count, compared with
// `reference`, reaches `target`.
int MsUntilTick(Console& c, int64_t target, int32_t reference);
// Milliseconds until the minutes on the status line change or the time
// limit is reached, whichever comes first.
int MsUntilClockEvent(Console& c);

// --- console_wait.cc

inline constexpr int kMaxWaitMs = 1000;

// Blocks for at most `timeout_ms` (capped at kMaxWaitMs, so the carrier is
// re-read at least that often), then lets the link and the local terminal
// move what poll() reported. Consumes no key. `for_output`: the caller waits
// for the link to take more output, so a link whose output goes to a
// descriptor of its own (stdio on two pipes) has that polled for POLLOUT.
void ConsoleWait(Console& c, int timeout_ms, bool for_output = false);
// Draws the cell model on the local terminal if it changed since last drawn.
void RenderLocal(Console& c);
// Handing the local terminal to a program and taking it back: SuspendLocal
// draws what is due, then suspends the terminal; ResumeLocal resumes it and
// has the whole screen drawn again with the next render (RenderLocal).
// Nothing without a local terminal.
void SuspendLocal(Console& c);
void ResumeLocal(Console& c);

// --- console_output.cc

// One piece of the display engine: PrintNoClock, without the wait for room
// when `room` (the key test after the previous piece saw room and nothing
// was written since), except that the local screen gets the text later, in
// one run with the pieces before and after it (FlushLocal). A piece with a
// form feed flushes and is shown at once, so the status line is redrawn at
// the same point as before.
void PrintPiece(Console& c, std::string_view text, bool room);

// --- console_end.cc

// The time-limit message, hang-up, then EndDoor. Reached from the time
// check (UpdateClock), against the order.
[[noreturn]] void TimeLimitExceeded(Console& c);
// The inactivity ending: the time-out line, a pause, hang-up and EndDoor.
// Nothing on the way out waits for the caller to take output.
[[noreturn]] void InactivityTimeOut(Console& c);

// --- sysop_keys.cc

// CheckSysopKeys, also handing back the link status it read, so that the
// output wait and the key test need one status call. In local mode the
// status is the default (empty transmit buffer, no data, carrier).
LinkStatus CheckSysopKeysStatus(Console& c);

// --- output_wait.cc

// The wait before each write to the caller: until the link may queue more
// (the door's queue below a block, or the serial line's queue empty).
// Reached from every write (console_output.cc), against the order.
void WaitOutputRoom(Console& c);
// The wait before an outside program gets the line: as WaitOutputEmpty,
// but done once nothing is left that the program could overtake or drop
// (Link::OutputAheadOfProgram): on a socket, once the door's own queue is
// in the kernel, since the program's bytes follow it on the same stream.
void WaitOutputBeforeProgram(Console& c);

// --- keys.cc

// KeyWaiting; `room` is set when the link's transmit buffer may take more
// (always in local mode).
bool KeyWaitingWithRoom(Console& c, bool* room);

}  // namespace qelmo

#endif  // QELMO_DOOR_CONSOLE_CONSOLE_INTERNAL_H_
