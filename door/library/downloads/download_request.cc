/*
 * Turns a caller's choice of files into runs of a protocol driver. DownloadRequest goes round once
 * per run: it checks the hours, has a protocol chosen, gathers the tagged files or typed names,
 * and hands RunDownload a single path, or "@" and a list file, with the byte total. Typed names go
 * through NameEntry, whose wildcard search, accepted paths and running total last across its
 * questions, so one pattern can fill several file numbers. The round repeats while tags remain
 * after a run and the caller answers Y.
 */
#include "door/library/downloads/download_request.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/keys.h"
#include "door/console/line_input.h"
#include "door/console/session_clock.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/exit_info.h"
#include "door/core/session_end.h"
#include "door/core/tag_list.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/catalogue/offered_files.h"
#include "door/library/downloads/download_checks.h"
#include "door/library/downloads/run_download.h"
#include "door/library/downloads/tape_restore.h"
#include "door/library/transfer/protocol_menu.h"
#include "platform/command_line.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/find_file.h"

namespace qelmo {
namespace {

// A running wildcard search over the listed areas in table order.
struct WildSearch {
  bool active = false;
  std::string pattern;
  // Index of the area to open next; the area being read is the one before it.
  size_t next_area = 0;
  // Stays true after a match, so the next call goes on in the same directory with FindNext.
  bool in_area = false;
  DirSearch search;
};

struct Found {
  std::string area;
  std::string name;
  int32_t size = 0;
};

// The next match in `listed` (the listed areas' paths, ListedPaths).
bool NextMatch(const std::vector<std::string>& listed, WildSearch& s, Found* found) {
  DirEntry entry;
  // Each turn takes another entry of the open area or opens the next area. An area that has no
  // match or has run out leads on to the following one, and false comes back when the table is
  // used up. A never-offered name is passed over with in_area still set, so the search resumes
  // behind it.
  for (;;) {
    if (s.in_area && FindNext(s.search, entry).ok()) {
      if (IsNeverOffered(entry.name)) continue;
      break;
    }
    s.in_area = false;
    if (s.next_area >= listed.size()) return false;
    const std::string& area = listed[s.next_area++];
    if (FindFirst(s.search, entry, area, s.pattern, 0).ok()) {
      s.in_area = true;
      if (IsNeverOffered(entry.name)) continue;
      break;
    }
  }
  // next_area was moved on when this area was opened, hence the minus one; a match implies that at
  // least one area was opened.
  found->area = listed[s.next_area - 1];
  found->name = TrimRight(entry.name);
  found->size = entry.size;
  return true;
}

// Uses a search of its own and stops at the first match, so a name present in two areas is taken
// from the one earlier in the table.
bool FindPlain(const std::vector<std::string>& listed, const std::string& name, Found* found) {
  WildSearch s;
  s.pattern = name;
  return NextMatch(listed, s, found);
}

// Writes a list file for the driver: one full path per line. A list that
// cannot be written goes to the error handler: the driver would send
// nothing, or an older list.
void WriteList(const std::string& bbs_path, const std::string& name, const std::vector<std::string>& paths) {
  ThrowIfFailed(WriteBatchFile(HostPath(bbs_path + name), paths), name + " not written");
}

// kAccepted passes from OneFile to Run; Run itself ends with kEnd or kMenu.
enum class Entry { kAccepted, kEnd, kMenu };

// Serves one Run per object: nothing resets the paths, the byte total or menu_ between calls.
class NameEntry {
 public:
  NameEntry(Door& d, int batch_limit)
      : d_(d), c_(d.console), k_(d.session.colours), limit_(batch_limit), listed_(ListedPaths(d.library.areas)) {}

  // Asks for files 1..batch_limit. kEnd: the names are done (accepted()
  // says whether any was taken); kMenu: a refusal that ends the request.
  Entry Run() {
    const int limit = limit_;
    Print(c_, "Wildcards Accepted for Filename Search, ." + d_.config.archive_extension +
                  " file extension is assumed");
    NewLines(c_, 2);
    // Emptied before the first question, so the names of an earlier request are gone from the list
    // even if the entry never reaches the write at its end.
    WriteList(d_.config.bbs_path, "DL.LST", {});
    for (int number = 1; number <= limit; ++number) {
      const Entry e = OneFile(number);
      if (e == Entry::kMenu) {
        WriteList(d_.config.bbs_path, "DL.LST", paths_);
        return Entry::kMenu;
      }
      if (e == Entry::kEnd) break;
    }
    WriteList(d_.config.bbs_path, "DL.LST", paths_);
    return Entry::kEnd;
  }

  const std::vector<std::string>& paths() const { return paths_; }
  int64_t combined_bytes() const { return combined_; }

 private:
  // Asks until a file is accepted, an empty name is entered or Check sets menu_. An active search
  // takes the place of typing: after Y the next file number, and after N the same number, go on
  // with its next match.
  Entry OneFile(int number) {
    for (;;) {
      Print(c_, k_.bright_blue + "Enter Filename #" + NumberText(number) + " >");
      Found found;
      if (!search_.active) {
        std::string name = UpperCased(Trim(InputLine(c_, "", k_.white_on_blue, 12)));
        if (name.empty()) return Entry::kEnd;
        const bool wildcard = name.find_first_of("*?") != std::string::npos;
        // With the extension ZIP, GAME becomes GAME.ZIP and GAME* becomes GAME*.ZIP, while *.*
        // already has a dot and is kept.
        if (name.find('.') == std::string::npos) name += "." + d_.config.archive_extension;
        const bool plain = IsPlainDosFileName(name) && name.find(' ') == std::string::npos;
        if (!wildcard) {
          if (plain && FindPlain(listed_, name, &found)) {
            if (Check(found)) return Entry::kAccepted;
            if (menu_) return Entry::kMenu;
            continue;
          }
          NotFound();
          // The door's own and quarantined files are never brought back
          // from tape either (the tape directory's own list would go).
          if (plain && !IsNeverOffered(name) && TapeEnabled(d_.config)) OfferTapeRestore(d_, name);
          // The same number is asked again, so a file just brought back from tape is found when
          // the caller re-enters its name.
          continue;
        }
        Print(c_, k_.bright_green + "Searching For " + k_.bright_white + name);
        NewLines(c_, 1);
        search_ = WildSearch{};
        search_.active = plain;  // a name that is not plain finds nothing
        search_.pattern = name;
      }
      const Offer offer = OfferMatches(&found);
      if (offer == Offer::kTake) {
        if (Check(found)) return Entry::kAccepted;
        if (menu_) return Entry::kMenu;
      }
    }
  }

  enum class Offer { kTake, kAskAgain };

  // Walks the matches until the caller decides. N leaves the search active, so OneFile repeats its
  // question line and comes back for the next match; Q ends the search and a name is typed next.
  // Any other key moves on to the next match right here.
  Offer OfferMatches(Found* found) {
    for (;;) {
      if (!search_.active || !NextMatch(listed_, search_, found)) {
        NotFound();
        search_.active = false;
        return Offer::kAskAgain;
      }
      Print(c_, k_.yellow + found->name + " " + NumberText(found->size) + " Bytes");
      NewLines(c_, 1);
      Print(c_, k_.cyan + "Download This File? " + k_.bright_white + "Y" + k_.cyan + "/" + k_.bright_white + "N" +
                    k_.cyan + "/" + k_.bright_white + "Q" + k_.bright_cyan + " >");
      const std::string key = UpperCased(GetKey(c_));
      NewLines(c_, 1);
      if (key == "Y") return Offer::kTake;
      if (key == "N") {
        NewLines(c_, 1);
        return Offer::kAskAgain;
      }
      if (key == "Q") {
        search_.active = false;
        return Offer::kAskAgain;
      }
    }
  }

  void NotFound() {
    Print(c_, k_.bright_red + "End Of File Search....");
    NewLines(c_, 1);
  }

  // The checks of one found file; true when it is accepted. A refusal that
  // ends the request sets menu_.
  bool Check(const Found& f) {
    Print(c_, k_.bright_cyan + f.name + " " + k_.bright_red + NumberText(f.size) + k_.bright_cyan + " Bytes");
    NewLines(c_, 1);
    const std::string& crlf = d_.session.crlf;
    // Free files come first and skip the remaining checks. Their bytes stay out of combined_, so
    // they count towards neither the time nor the allowance.
    if (IsFreeFile(d_.library.areas, f.name) != 0) {
      Print(c_, k_.bright_green + "This is a free file! It will not be counted against your D/L limits!" + crlf + crlf);
      Accept(f);
      return true;
    }
    // An exempt caller skips the access check as well as the ratio, but not the time and the
    // allowance below.
    if (!d_.session.ratio_exempt) {
      if (!d_.session.download_allowed) return Refuse("Sorry You do not have access to the This File...");
      RatioFacts facts;
      facts.downloads = CurrentTotals(d_.session).downloads;
      facts.downloads_before_ratio_check = d_.config.downloads_before_ratio_check;
      facts.ratio_k_per_k = d_.config.ratio_k_per_k;
      facts.download_ratio = d_.session.download_ratio;
      if (RatioRefuses(facts)) {
        return Refuse("Sorry Your Upload/Download Ratio has been exceeded, Upload a few good programs!");
      }
    }
    // The size is added before the checks because they judge the whole batch. With 100 K left, a
    // file of 60000 bytes passes at 58 K; a second of 50000 makes 110000 bytes, 107 K, and is
    // refused, which takes the total back to 60000.
    combined_ += f.size;
    const int32_t minutes = TransferMinutes(combined_, d_.session.baud_rate);
    d_.library.tags.tagged_minutes = SaturateInt16(minutes);
    Print(c_, k_.yellow + "Combined Transfer Size" + k_.bright_white + NumberText(combined_) + k_.bright_red +
                  " Total Time:" + k_.bright_white + NumberText(minutes));
    NewLines(c_, 2);
    bool refused = false;
    // Exactly the minutes left is still enough: 250000 bytes at 2400 baud make 20 minutes, which
    // pass with 20 left but not with 19.
    if (minutes > MinutesLeft(c_)) {
      Print(c_, k_.bright_magenta + "Sorry, not enough time left for this File...");
      refused = true;
    } else if (d_.session.daily_limit_known && ExceedsDailyLimit(combined_, d_.session.daily_k_left)) {
      Print(c_, k_.bright_red + "Sorry, This File Will Exceed Your Daily Download Limit..");
      refused = true;
    }
    if (refused) {
      NewLines(c_, 2);
      HitEnter(c_);
      combined_ -= f.size;
      // Ends a running wildcard search, so OneFile asks for a new name and not for the next match;
      // menu_ stays false and the request goes on.
      search_.active = false;
      return false;
    }
    Accept(f);
    return true;
  }

  // Sets menu_, by which OneFile tells this refusal from one that merely asks again.
  bool Refuse(const std::string& message) {
    Print(c_, d_.session.crlf + k_.bright_red + message);
    NewLines(c_, 1);
    HitEnter(c_);
    menu_ = true;
    return false;
  }

  // Area path and name are joined as they are, so the area path has to end in its separator.
  void Accept(const Found& f) { paths_.push_back(f.area + f.name); }

  Door& d_;
  Console& c_;
  const ColourSet& k_;
  int limit_;
  const std::vector<std::string> listed_;
  WildSearch search_;
  std::vector<std::string> paths_;
  int64_t combined_ = 0;
  bool menu_ = false;
};

}  // namespace

Next DownloadRequest(Door& d, const TransferSides& sides) {
  Console& c = d.console;
  const ColourSet& k = d.session.colours;
  for (;;) {
    // Checked anew in each round, since the transfer before it may have taken a long time.
    CheckTransferHours(d);
    const std::optional<ChosenProtocol> protocol =
        ChooseProtocol(c, k, d.library.protocols.download_protocols, "Choose Your Download Protocol");
    if (!protocol) return BackToMenu();
    const int limit = protocol->batch_limit;
    ClearScreen(c);
    Print(c, k.bright_cyan + "With " + protocol->description + ", You may D/L up to" +
                 k.bright_white + NumberText(limit) + k.bright_cyan + " File" + (limit > 1 ? "s" : ""));
    NewLines(c, 1);

    std::string spec;
    int64_t combined = 0;
    bool from_tags = false;
    TagList& tags = d.library.tags;
    if (tags.tag_count > 0) {
      Print(c, k.cyan + d.session.crlf + "Download Tagged files? Y/N>");
      const std::string key = GetKey(c);
      Print(c, key);
      if (UpperCased(key) == "Y" && limit > 1) {
        std::vector<std::string> paths;
        // Tag slots count from 1, and kMaxTags bounds the loop even if tag_count is larger.
        for (int i = 1; i <= tags.tag_count && i <= kMaxTags; ++i) {
          paths.push_back(tags.tag_path[static_cast<size_t>(i)]);
          combined += tags.tag_size[static_cast<size_t>(i)];
        }
        WriteList(d.config.bbs_path, "dl.lst", paths);
        spec = "@" + d.config.bbs_path + "dl.lst";
        from_tags = true;
      } else if (UpperCased(key) == "Y" && limit == 1) {
        // A one-file protocol takes the last tag: with three tags, slot 3.
        const size_t last = static_cast<size_t>(std::min<int>(tags.tag_count, kMaxTags));
        spec = tags.tag_path[last];
        combined = tags.tag_size[last];
        from_tags = true;
      }
    }
    // Also reached after Y when the limit is below 1: the entry then asks for no name and the
    // request returns to the menu.
    if (!from_tags) {
      NameEntry entry(d, limit);
      // Run has to stand first, as it fills the paths tested after it. Returning here leaves the
      // tag list as it was; it is cleared below, once names were accepted.
      if (entry.Run() == Entry::kMenu || entry.paths().empty() || limit < 1) return BackToMenu();
      spec = limit == 1 ? entry.paths().front() : "@" + d.config.bbs_path + "DL.LST";
      combined = entry.combined_bytes();
      ClearTags(tags, false);
    }

    if (RunDownload(d, *protocol, spec, combined, sides) == RunEnd::kMainMenu) return BackToMenu();
    if (tags.tag_count <= 0) return BackToMenu();
    ClearScreen(c);
    Print(c, k.cyan + "You have more tagged files, D/L them now? Y/N>");
    const std::string again = GetKey(c);
    Print(c, again);
    if (UpperCased(again) != "Y") return BackToMenu();
  }
}

}  // namespace qelmo
