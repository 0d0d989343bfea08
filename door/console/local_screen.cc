// The local screen: the cell model that mirrors the caller's screen, with
// the status line on row 25 kept out of the scrolling window.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/local_feeder.h"
#include "door/console/local_screen.h"

namespace qelmo {
namespace {

// A display gets a worker for its local screen once it has written this
// much: prompts and short screens never make a thread.
constexpr uint64_t kFeederStartBytes = 32 * 1024;
// The worker is handed pending pieces in blocks of this size, so the door
// wakes it seldom.
constexpr size_t kHandBlock = 32 * 1024;

// Row 25 was written over: the minutes must be written again at the next
// time check.
void StatusRowTouched(Console& c, int row) {
  if (row == ScreenModel::kRows) Bookkeeping(c).last_minutes_shown = -100000;
}

// ShowLocal without the flush: a form feed clears the screen here, the runs
// between form feeds are fed whole (FeedDisplayText, local_feeder.h).
void ShowLocalNow(Console& c, std::string_view text) {
  for (;;) {
    const void* ff = std::memchr(text.data(), '\f', text.size());
    if (ff == nullptr) {
      FeedDisplayText(c.screen, text);
      return;
    }
    const size_t run = static_cast<size_t>(static_cast<const char*>(ff) - text.data());
    FeedDisplayText(c.screen, text.substr(0, run));
    ClearLocal(c);
    text.remove_prefix(run + 1);
  }
}

}  // namespace

void SyncLocal(Console& c) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  if (b.feeder == nullptr) return;
  if (b.batch_output) {
    b.feeder->Sync();
  } else {
    b.feeder.reset();  // the display is over: its last text fed, the thread joined
  }
}

bool LocalFeederBusy(Console& c) {
  const auto& feeder = Bookkeeping(c).feeder;
  return feeder != nullptr && !feeder->Idle();
}

void EndDisplayLocal(Console& c) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  b.batch_output = false;
  if (b.feeder == nullptr || std::uncaught_exceptions() > 0) {
    // A short display, or one a hang-up or the end of the session cut off:
    // fed (or joined) at once.
    StopLocalFeeder(c);
    FlushLocal(c);
    return;
  }
  // The caller's line is not held for the rest: the worker goes on with it
  // while the door goes on, until the door next touches the screen.
  b.feeder->Hand(b.local_pending);
}

void FlushLocal(Console& c) {
  SyncLocal(c);
  ConsoleBookkeeping& b = Bookkeeping(c);
  if (b.local_pending.empty()) return;
  // No form feed in there.
  FeedDisplayText(c.screen, b.local_pending);
  b.local_pending.clear();
}

void PassLocal(Console& c) {
  ConsoleBookkeeping& b = Bookkeeping(c);
  if (b.local_pending.empty()) return;
  if (b.feeder == nullptr) {
    if (!b.batch_output || b.display_bytes < kFeederStartBytes) {
      FlushLocal(c);
      return;
    }
    try {
      b.feeder = std::make_unique<LocalFeeder>(c.screen);
    } catch (const std::system_error&) {
      FlushLocal(c);  // no thread to be had: fed here, as for a short display
      return;
    }
  }
  if (b.local_pending.size() >= kHandBlock) b.feeder->Hand(b.local_pending);
}

void StopLocalFeeder(Console& c) { Bookkeeping(c).feeder.reset(); }

void ShowLocal(Console& c, std::string_view text) {
  FlushLocal(c);
  ShowLocalNow(c, text);
}

void StatusMessage(Console& c, std::string_view text) {
  WriteAt(c, std::string(80, ' '), 25, 1);
  int column = (80 - static_cast<int>(text.size())) / 2;
  if (column < 1) {
    column = 1;
    text = text.substr(0, 80);
  }
  WriteAt(c, text, 25, column);
}

void ClearLocal(Console& c) {
  FlushLocal(c);
  c.screen.Clear();
  DrawStatusLine(c);
}

void DrawStatusLine(Console& c) {
  WriteAtColour(c, std::string(80, ' '), 25, 1, 0x1E);
  WriteAt(c, c.drop.first_name + " " + c.drop.last_name, 25, 2);
  WriteAt(c, c.state.local_mode ? std::string("Local Mode") : c.drop.speed_text, 25, 40);
  WriteAt(c, "Sec=" + c.drop.security_text, 25, 58);
}

void WriteAt(Console& c, std::string_view text, int row, int column) {
  FlushLocal(c);
  c.screen.WriteAt(text, row, column);
  StatusRowTouched(c, row);
}

void WriteAtColour(Console& c, std::string_view text, int row, int column, uint8_t attribute) {
  FlushLocal(c);
  c.screen.WriteAtColour(text, row, column, attribute);
  StatusRowTouched(c, row);
}

}  // namespace qelmo
