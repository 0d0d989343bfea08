// Random bytes through both screen variants; the screen must stay in bounds
// and feeding byte by byte must give the same screen as feeding at once.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/screen_model.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Run(std::string_view input, qelmo::ScreenModel::Options options) {
  qelmo::ScreenModel whole(options);
  qelmo::ScreenModel split(options);
  whole.Feed(input);
  for (char c : input) {
    split.Feed(std::string_view(&c, 1));
    Check(split.CursorRow() >= 1 && split.CursorRow() <= qelmo::ScreenModel::kRows);
    Check(split.CursorColumn() >= 1 && split.CursorColumn() <= qelmo::ScreenModel::kColumns);
  }
  Check(whole.CursorRow() == split.CursorRow());
  Check(whole.CursorColumn() == split.CursorColumn());
  Check(whole.CurrentAttribute() == split.CurrentAttribute());
  for (int r = 1; r <= qelmo::ScreenModel::kRows; ++r) {
    for (int c = 1; c <= qelmo::ScreenModel::kColumns; ++c) {
      Check(whole.Cell(r, c).ch == split.Cell(r, c).ch);
      Check(whole.Cell(r, c).attr == split.Cell(r, c).attr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Run(input, {.protect_status_row = false, .form_feed_clears = true});
  qelmo::ScreenModel::Options protect{.protect_status_row = true, .form_feed_clears = false};
  Run(input, protect);
  // Under protection, ordinary output never changes row 25.
  qelmo::ScreenModel screen(protect);
  screen.WriteAtColour("status", 25, 1, 0x1E);
  screen.Feed(input);
  Check(screen.RowTextTrimmed(25) == "status");
  for (int c = 1; c <= qelmo::ScreenModel::kColumns; ++c) Check(screen.Cell(25, c).attr == (c <= 6 ? 0x1E : 0x07));
  return 0;
}
