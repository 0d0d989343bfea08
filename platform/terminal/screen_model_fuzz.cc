// Random bytes through both screen variants; the screen must stay in bounds
// and feeding byte by byte or in slices must give the same screen as feeding
// at once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/screen_model.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Same(const qelmo::ScreenModel& a, const qelmo::ScreenModel& b) {
  Check(a.CursorRow() == b.CursorRow());
  Check(a.CursorColumn() == b.CursorColumn());
  Check(a.CurrentAttribute() == b.CurrentAttribute());
  Check(a.BellCount() == b.BellCount());
  for (int r = 1; r <= qelmo::ScreenModel::kRows; ++r) {
    for (int c = 1; c <= qelmo::ScreenModel::kColumns; ++c) {
      Check(a.Cell(r, c).ch == b.Cell(r, c).ch);
      Check(a.Cell(r, c).attr == b.Cell(r, c).attr);
    }
  }
}

void Run(std::string_view input, qelmo::ScreenModel::Options options) {
  qelmo::ScreenModel whole(options);
  qelmo::ScreenModel split(options);
  qelmo::ScreenModel slices(options);
  whole.Feed(input);
  for (char c : input) {
    split.Feed(std::string_view(&c, 1));
    Check(split.CursorRow() >= 1 && split.CursorRow() <= qelmo::ScreenModel::kRows);
    Check(split.CursorColumn() >= 1 && split.CursorColumn() <= qelmo::ScreenModel::kColumns);
  }
  Same(whole, split);
  // Slices of 1 to 37 bytes, their lengths taken from the input itself: the
  // one-pass sequence and glyph paths then start and stop anywhere.
  for (size_t at = 0; at < input.size();) {
    const size_t n = std::min(input.size() - at, static_cast<size_t>(static_cast<uint8_t>(input[at]) % 37 + 1));
    slices.Feed(input.substr(at, n));
    at += n;
  }
  Same(whole, slices);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Run(input, {.protect_status_row = false, .form_feed_clears = true});
  qelmo::ScreenModel::Options protect{.protect_status_row = true, .form_feed_clears = false};
  Run(input, protect);
  qelmo::ScreenModel::Options ordinary = protect;
  ordinary.deferred_wrap = true;
  Run(input, ordinary);
  // Under protection, ordinary output never changes row 25, whichever way
  // lines wrap.
  for (const auto& options : {protect, ordinary}) {
    qelmo::ScreenModel screen(options);
    screen.WriteAtColour("status", 25, 1, 0x1E);
    screen.Feed(input);
    Check(screen.RowTextTrimmed(25) == "status");
    for (int c = 1; c <= qelmo::ScreenModel::kColumns; ++c) Check(screen.Cell(25, c).attr == (c <= 6 ? 0x1E : 0x07));
  }
  return 0;
}
