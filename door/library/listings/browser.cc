#include "door/library/listings/browser.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/local_screen.h"
#include "door/console/session_clock.h"
#include "door/core/door.h"
#include "door/core/tag_list.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/catalogue/offered_files.h"
#include "platform/dos_path.h"
#include "platform/find_file.h"

namespace qelmo {
namespace {

std::string CursorTo(int row) { return "\x1b[" + IntToText(row) + ";1H"; }

// The browser's prompt of command keys, in five pieces; the scroll, tag and
// clear items only with graphics.
std::string CommandKeysPrompt(const ColourSet& k, bool viewer, bool graphics) {
  const std::string& y = k.yellow;
  const std::string& m = k.bright_magenta;
  std::string line = "\r\n" + y + " D" + m + "-ownload " + y + "U" + m + "-pload ";
  if (viewer) line += y + "V" + m + "-iew Zip ";
  if (graphics) line += y + "\x18\x19" + m + "-Scroll ";
  if (graphics) line += y + "T" + m + "-ag/Untag " + y + "C" + m + "-lr Tags ";
  line += y + "Q" + m + "-uit " + y + "C/R" + m + " >";
  return line;
}

// The path of the area shown (in the new-files list, the area the last tag
// was found in; the entry after the areas is the tape directory); "" when
// there is no such entry.
std::string CurrentAreaPath(const AreaTable& areas, const Listing& s) {
  const std::vector<std::string> listed = ListedPaths(areas);
  if (s.current_area < 1 || s.current_area > static_cast<int>(listed.size())) return {};
  return listed[static_cast<size_t>(s.current_area - 1)];
}

// Where the tag key leaves the browse loop.
struct TagOutcome {
  enum class Kind { kTop, kKeyHandling, kLeave } kind = Kind::kTop;
  std::string key;  // kKeyHandling: the key that goes on
  Next next;        // kLeave
};

// A refusal shown in the name field until the next key; that key goes on.
std::string Refuse(Console& c, const ColourSet& k, const PageRows& page, int row, const char* message) {
  Print(c, k.white_on_blue + message + CursorTo(row));
  std::string key = UpperCased(GetKey(c));
  Print(c, k.bright_cyan + page.Name(row));
  return key;
}

TagOutcome TagOrUntag(Door& d, Listing& s, const PageRows& page, int& cursor) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  TagList& tags = d.library.tags;
  const std::string name = TrimRight(page.Name(cursor));
  TagOutcome out;
  out.kind = TagOutcome::Kind::kKeyHandling;
  out.key = "T";

  if (s.new_files_mode) {
    // The first accessible area whose directory has the file; else the
    // entry after the last area (the tape directory when tape restore is on).
    const std::vector<Area>& areas = d.library.areas.accessible;
    int found = static_cast<int>(areas.size()) + 1;
    for (int n = 1; n <= static_cast<int>(areas.size()); ++n) {
      DirSearch search;
      DirEntry entry;
      if (FindFirst(search, entry, areas[static_cast<size_t>(n - 1)].path, name, 0).ok() &&
          !IsNeverOffered(entry.name)) {
        found = n;
        break;
      }
    }
    s.current_area = found;
  }

  if (!d.session.ratio_exempt && d.config.ratio_k_per_k < d.session.download_ratio && IsFreeFile(d.library.areas, name) == 0) {
    Print(c, "\r\n" + k.bright_red +
                 "Sorry Your Upload/Download Ratio has been exceeded, Upload a few good programs!");
    NewLines(c, 1);
    HitEnter(c);
    out.kind = TagOutcome::Kind::kLeave;
    out.next = BackToMenu();
    return out;
  }

  // Offline files (no size) are neither tagged nor untagged; neither is a
  // row whose name could reach outside the area, nor one whose area has no
  // entry in the table, nor one of the door's own or quarantined files.
  const std::string area_path = CurrentAreaPath(d.library.areas, s);
  if (page.Size(cursor) == "0" || !IsPlainDosFileName(name) || IsNeverOffered(name) || area_path.empty()) {
    return out;
  }
  const int32_t size = ParseInt(page.Size(cursor));
  const std::string path = area_path + name;

  if (const int index = FindTag(tags, path); index != 0) {
    Print(c, k.bright_cyan + page.Name(cursor));
    tags.tagged_k = static_cast<int16_t>(tags.tagged_k - size / 1024);
    RemoveTag(tags, index);
    ShowTagStatus(d);
    return out;
  }

  const int32_t new_k = int32_t{tags.tagged_k} + size / 1024;
  if ((d.session.daily_limit_known && tags.tagged_k >= d.session.daily_k_left) || new_k > INT16_MAX) {
    out.key = Refuse(c, k, page, cursor, "Over Limit  ");
    return out;
  }
  const int16_t minutes_needed = EstimatedMinutes(new_k, d.session.baud_rate);
  const int minutes_left = MinutesLeft(c);

  // A refused tag leaves K and the estimate as they were.
  if (tags.tag_count > kMaxTags - 1) {
    Refuse(c, k, page, cursor, "Tag Limit!!!");  // the key is not used
    out.kind = TagOutcome::Kind::kTop;
    return out;
  }
  if (minutes_left >= minutes_needed) {
    tags.tagged_k = static_cast<int16_t>(new_k);
    tags.tagged_minutes = minutes_needed;
    Print(c, CursorTo(cursor) + k.white_on_blue + page.Name(cursor));
    AddTag(tags, path, size);
    ShowTagStatus(d);
    ++cursor;
    if (cursor <= kPageRows && page.BeginsWithBlank(cursor)) ++cursor;
    out.kind = TagOutcome::Kind::kTop;
    return out;
  }
  out.key = Refuse(c, k, page, cursor, "No More Time");
  return out;
}

}  // namespace

std::string PageRows::Size(int row) const {
  std::string size = Trim(text[static_cast<size_t>(row)].substr(12, 8));
  if (size.empty() || static_cast<unsigned char>(size[0]) > '9') return "0";
  return size;
}

bool PageRows::IsFileRow(int row) const {
  const std::string& t = text[static_cast<size_t>(row)];
  if (t.empty() || t[0] == ' ') return false;
  if (t.compare(0, 4, "End ") == 0) return false;
  return t.substr(0, 12).find('.') != std::string::npos;
}

bool PageRows::AnyFileRow() const {
  for (int r = 1; r <= kPageRows; ++r) {
    if (IsFileRow(r)) return true;
  }
  return false;
}

PageRows ReadPage(Console& c) {
  FlushLocal(c);
  PageRows page;
  for (int r = 1; r <= kPageRows; ++r) page.text[static_cast<size_t>(r)] = c.screen.RowText(r);
  return page;
}

void ShowTagStatus(Door& d) {
  Console& c = d.console;
  const int minutes = MinutesLeft(c);
  TagList& t = d.library.tags;
  if (t.tag_count == 0) t.tagged_minutes = 0;
  Print(c, d.session.colours.cyan + "\x1b[23;1H\x1b[K Tags:" + NumberText(t.tag_count) + " Tag K:" + NumberText(t.tagged_k) +
               " Limit K:" + (d.session.daily_limit_known ? IntToText(d.session.daily_k_left) : "none") + " DLTime:" + NumberText(t.tagged_minutes) +
               " RemTime:" + NumberText(minutes));
}

ListStep HandleListKey(Door& d, Listing& s, const std::string& key) {
  Console& c = d.console;
  if (key == "C") ClearTags(d.library.tags, false);
  if (key == "D") return ListStep::Leave(MenuKey("D"));
  if (key == "U") return ListStep::Leave(MenuKey("U"));
  // The menu's V runs the viewer and comes back to the menu; the list is
  // closed on the way out.
  if (key == "V" && !d.config.archive_viewer_command.empty()) return ListStep::Leave(MenuKey("V"));
  if (key == "Q") {
    if (s.new_files_mode) {
      s.new_files_mode = false;
      return ListStep::Leave(BackToMenu());
    }
    return ListStep::ToDirectory();
  }
  if (GraphicsOn(d.session)) {
    Print(c, "\x1b[24;1H\x1b[K\x1b[23;1H\x1b[K");
  } else {
    Print(c, std::string(63, '\b'));
  }
  return ListStep::GoOn();
}

ListStep Browse(Door& d, Listing& s, std::string_view lead_in) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  if (d.library.tags.tag_count < 0) d.library.tags.tag_count = 0;
  const bool graphics = GraphicsOn(d.session);
  // Keys typed ahead go before any of the browser's text is sent, not
  // after: the end-of-list line and the tag status already show the caller
  // the prompt is coming, and an answer sent at once must not be lost.
  FlushInput(c);
  if (!lead_in.empty()) Print(c, lead_in);
  if (graphics) {
    NewLines(c, 1);
    ShowTagStatus(d);
  }
  Print(c, CommandKeysPrompt(k, !d.config.archive_viewer_command.empty(), graphics));
  if (!graphics) {
    const std::string key = UpperCased(GetKey(c));
    s.line_counter = 0;
    return HandleListKey(d, s, key);
  }
  s.line_counter = 1;
  ShowTagStatus(d);
  const PageRows page = ReadPage(c);
  int cursor = 1;
  for (;;) {
    if (!page.AnyFileRow()) return HandleListKey(d, s, UpperCased(GetKey(c)));
    if (cursor > kPageRows) cursor = 1;
    while (!page.IsFileRow(cursor)) cursor = cursor % kPageRows + 1;
    Print(c, CursorTo(cursor));
    std::string key = UpperCased(GetKey(c));

    if (key == "C") {
      const std::string area_path = CurrentAreaPath(d.library.areas, s);
      for (int r = 1; r <= kPageRows; ++r) {
        if (!area_path.empty() && IsTagged(d.library.tags, area_path, page.Name(r))) {
          Print(c, CursorTo(r) + k.bright_cyan + page.Name(r));
        }
      }
      ClearTags(d.library.tags, true);
      ShowTagStatus(d);
    } else if (key == "T") {
      TagOutcome t = TagOrUntag(d, s, page, cursor);
      if (t.kind == TagOutcome::Kind::kLeave) return ListStep::Leave(t.next);
      if (t.kind == TagOutcome::Kind::kTop) continue;
      key = t.key;
    } else {
      Print(c, CursorTo(cursor));
    }

    if (key == "Q") {
      if (s.new_files_mode) {
        s.new_files_mode = false;
        return ListStep::Leave(BackToMenu());
      }
      return ListStep::ToDirectory();
    }
    if (key == "\r" || key == "D" || key == "U" || key == "V") {
      Print(c, k.cyan + "\x1b[23;1H\x1b[K\x1b[24;1H\x1b[K");
      return HandleListKey(d, s, key);
    }
    // The rest of a local extended key or of a remote ANSI cursor sequence
    // (ESC "[" then "A" or "B", which arrives as the next command key).
    if (key == std::string(1, '\0') || key == "\x1b") key = UpperCased(GetKey(c));
    if (key == kKeyDown || key == "B" || key == "P") {
      ++cursor;
      if (cursor <= kPageRows && page.BeginsWithBlank(cursor)) ++cursor;
    } else if (key == kKeyUp || key == "A" || key == "H") {
      do {
        if (cursor > 1) --cursor;
      } while (cursor > 1 && !page.IsFileRow(cursor));
    }
  }
}

}  // namespace qelmo
