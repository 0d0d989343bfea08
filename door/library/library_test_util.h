// A door on the console fakes for the file-library tests: caller on a
// FakeLink with ANSI graphics, hot keys on, the areas of a TempDir.
#ifndef QELMO_DOOR_LIBRARY_LIBRARY_TEST_UTIL_H_
#define QELMO_DOOR_LIBRARY_LIBRARY_TEST_UTIL_H_

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/door_config.h"
#include "door/console/keys.h"
#include "door/console/local_screen.h"
#include "door/core/colour_set.h"
#include "door/core/door.h"
#include "tests/support/console/fakes.h"
#include "tests/support/temp_dir.h"

namespace qelmo {

struct LibraryHarness {
  explicit LibraryHarness(bool graphics = true, bool hot_keys = true) {
    h.Start(60);
    d.console = std::move(h.console);
    d.session.graphics_mode = graphics ? "1" : "0";
    d.session.colours = MakeColourSet(graphics);
    d.session.sysop_chat_key = kKeyF10;
    d.session.baud_rate = 2400;
    d.session.daily_k_left = 1000;
    d.session.previous_call_date = "05-31-24";
    d.config.hot_keys = hot_keys ? "E" : "D";
    d.config.areas_per_line = 3;
    d.config.ratio_k_per_k = 10;
    d.session.download_ratio = 4;
    d.session.user_record.path = "EXITINFO.BBS";  // in the current directory, where a test puts one
  }

  // Adds an accessible area "name" with FILES.BBS `list` under dir/<folder>.
  std::string AddArea(const std::string& folder, const std::string& name, const std::string& list,
                      bool free = false) {
    const std::string path = dir.MakeDir(folder) + "\\";
    if (!list.empty()) dir.Write(folder + "/FILES.BBS", list);
    d.library.areas.accessible.push_back(Area{path, name});
    if (free) d.library.areas.free_paths.push_back(path);
    return path;
  }

  // A file of `size` bytes (sparse) dated y-m-d noon local time.
  void AddFile(const std::string& relative, long size, int year = 2024, int month = 5, int day = 20) {
    const std::string path = dir.Write(relative, "");
    if (truncate(path.c_str(), size) != 0) return;
    SetNoonDate(path, year, month, day);
  }

  // Each key arrives on its own, a second after the one before, so that it
  // is read by the wait it is meant for (a browser flushes the input before
  // it waits). A chunk of several bytes (ESC "[" "B") arrives at once.
  void Keys(const std::string& keys) {
    for (char ch : keys) Chunk(std::string(1, ch));
  }
  void Chunk(const std::string& bytes) {
    next_key_ms = std::max(next_key_ms, h.clock.NowMs()) + 1000;
    h.link_ptr->InputAt(next_key_ms, bytes);
  }
  std::string Sent() const { return h.link_ptr->Sent(); }
  std::string Row(int row) {
    FlushLocal(d.console);  // the screen is the door's again (a long display may still be feeding it)
    return d.console.screen.RowTextTrimmed(row);
  }

  TempDir dir;
  ConsoleHarness h;
  int64_t next_key_ms = 0;
  Door d;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_LIBRARY_TEST_UTIL_H_
