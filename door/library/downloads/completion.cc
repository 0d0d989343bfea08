#include "door/library/downloads/completion.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_output.h"
#include "door/console/door_exit.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/core/door_error.h"
#include "door/core/caller_counts.h"
#include "door/core/exit_info.h"
#include "door/core/log_file.h"
#include "door/core/system_log.h"
#include "door/core/tag_list.h"
#include "door/library/catalogue/files_bbs.h"
#include "door/library/downloads/tape_restore.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_util.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr size_t kNameField = 13;

bool AllDigits(std::string_view text) {
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// The counter's new value: its digits + 1. A count too long for 18 digits
// stays at the largest value rather than wrapping.
std::string NextCount(std::string_view digits) {
  size_t start = digits.find_first_not_of('0');
  if (start == std::string_view::npos) return "1";
  digits.remove_prefix(start);
  if (digits.size() > 18) return "999999999999999999";
  return std::to_string(std::stoull(std::string(digits)) + 1);
}

// The name field: the name padded to 13 columns; a longer name keeps one
// blank after it.
std::string NameField(std::string_view line, size_t p) {
  std::string field(line.substr(0, p));
  if (field.size() < kNameField) {
    field.append(kNameField - field.size(), ' ');
  } else {
    field += ' ';
  }
  return field;
}

bool IsLineEnd(char ch) { return ch == '\r' || ch == '\n'; }

// The first line start at or after `from` whose character is `a` or `b`
// (text.size() when there is none). Sixteen bytes are looked at a step: a
// list whose lines all begin with the same letter then costs no call and no
// branch per line.
size_t NextLineStartWith(std::string_view text, size_t from, char a, char b) {
  const char* const data = text.data();
  const size_t size = text.size();
  if (from == 0) {
    if (size > 0 && (data[0] == a || data[0] == b)) return 0;
    from = 1;
  }
  using Bytes = char __attribute__((vector_size(16)));
  size_t i = from;
  for (; i + 16 <= size; i += 16) {
    Bytes here, before;
    std::memcpy(&here, data + i, 16);
    std::memcpy(&before, data + i - 1, 16);
    const Bytes hit = ((here == a) | (here == b)) & ((before == '\r') | (before == '\n'));
    uint64_t halves[2];
    std::memcpy(halves, &hit, 16);
    if (halves[0] != 0) return i + static_cast<size_t>(__builtin_ctzll(halves[0])) / 8;
    if (halves[1] != 0) return i + 8 + static_cast<size_t>(__builtin_ctzll(halves[1])) / 8;
  }
  for (; i < size; ++i) {
    if ((data[i] == a || data[i] == b) && IsLineEnd(data[i - 1])) return i;
  }
  return size;
}

int64_t SizeValue(const std::string& text) {
  const std::string digits = Trim(text);
  int64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') break;
    value = value * 10 + (ch - '0');
    if (value > (int64_t{1} << 50)) break;
  }
  return value;
}

// LineNamesFile for a name already upper-cased and free of line ends,
// compared here without a call: most candidate lines differ from the name
// within a few characters.
bool BeginsWithName(std::string_view text, std::string_view folded_name) {
  if (text.size() < folded_name.size()) return false;
  for (size_t i = 0; i < folded_name.size(); ++i) {
    if (FoldAscii(text[i]) != folded_name[i]) return false;
  }
  return true;
}

}  // namespace

std::string RaiseDownloadCounter(std::string_view line) {
  size_t p = line.find(' ');
  if (p == std::string_view::npos) p = line.size();
  size_t open = line.find('[', p);
  if (open == std::string_view::npos) open = line.find('<', p);
  size_t close = line.find(']', p);
  if (close == std::string_view::npos) close = line.find('>', p);
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    std::string_view count = line.substr(open + 1, close - open - 1);
    std::string raised = AllDigits(count) ? NextCount(count) : "1";
    return NameField(line, p) + line[open] + raised + line[close] + std::string(line.substr(close + 1));
  }
  // No counter: "[1]" and the line from column 14 on (after the name and
  // its blank when the name is longer).
  const size_t rest = p < kNameField ? kNameField : p + 1;
  return NameField(line, p) + "[1]" + (rest < line.size() ? std::string(line.substr(rest)) : std::string());
}

bool LineNamesFile(std::string_view line, std::string_view name) {
  // A line holds no line end, so a name with one names no line.
  return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos && line.size() >= name.size() &&
         EqualsIgnoreCase(line.substr(0, name.size()), name);
}

std::vector<std::string_view> RaisedListPieces(std::string_view contents, std::string_view name,
                                               std::deque<std::string>* raised) {
  std::vector<std::string_view> pieces;
  // A name with a line end in it names no line.
  if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos) {
    pieces.push_back(contents);
    return pieces;
  }
  const char* const data = contents.data();
  const size_t size = contents.size();
  std::string folded_name(name);
  for (char& ch : folded_name) ch = FoldAscii(ch);
  const char upper = folded_name[0];
  const char lower = upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper - 'A' + 'a') : upper;
  size_t copied = 0;  // contents before this are in the pieces
  for (size_t start = NextLineStartWith(contents, 0, upper, lower); start < size;
       start = NextLineStartWith(contents, start + 1, upper, lower)) {
    // The line's end is looked for only on a line that begins with the
    // name, so a list whose every line begins with the name's first letter
    // costs one compare a line.
    if (!BeginsWithName(contents.substr(start, name.size()), folded_name)) continue;
    size_t end = start + name.size();
    while (end < size && !IsLineEnd(data[end])) ++end;
    const std::string_view line = contents.substr(start, end - start);
    // The list's own header line ("FILES.BBS ...", any case) is never a file's.
    if (IsSelfEntryAnyCase(line)) continue;
    if (start > copied) pieces.push_back(contents.substr(copied, start - copied));
    raised->push_back(RaiseDownloadCounter(line));
    pieces.push_back(raised->back());
    copied = end;  // the line end goes with what follows
  }
  if (copied < size) pieces.push_back(contents.substr(copied));
  return pieces;
}

std::string RaiseCountersInList(std::string_view contents, std::string_view name) {
  std::deque<std::string> raised;
  std::string out;
  for (std::string_view piece : RaisedListPieces(contents, name, &raised)) out.append(piece);
  return out;
}

Status UpdateDownloadCounters(const std::string& directory_dos, const std::string& name, ListUpdate* outcome) {
  ListUpdate ignored;
  ListUpdate& done = outcome != nullptr ? *outcome : ignored;
  done = ListUpdate{};
  // A name without a directory has no list of its own (never the current
  // directory's).
  if (directory_dos.empty() || name.empty()) {
    done.in_list = true;
    return Status::Ok();
  }
  const std::string list_dos = directory_dos + kListFileName;
  if (PathMissing(list_dos)) {
    done.in_list = true;
    return Status::Ok();
  }
  std::string list_host;
  std::string backup_host;
  if (Status rc = ResolveDosPath(list_dos, &list_host); !rc.ok()) return done.list = rc;
  if (Status rc = ResolveDosPath(directory_dos + kListBackupFileName, &backup_host); !rc.ok()) return done.list = rc;
  // The lock spans the read, the copy in FILES.BAK and the rename over
  // the list; the writes below see it held and do not take it again.
  SharedFileLock lock(list_host);
  if (!lock.status().ok()) return done.list = lock.status();
  std::string contents;
  bool exists = false;
  if (Status rc = ReadWholeFile(list_host, &contents, &exists); !rc.ok()) return done.list = rc;
  if (!exists) {
    done.in_list = true;
    return Status::Ok();
  }
  // The untouched spans of the list go out as they were read; only the
  // raised lines are new.
  std::deque<std::string> raised;
  const std::vector<std::string_view> updated = RaisedListPieces(contents, name, &raised);
  // The list first, on the disk before the copy is even written: the copy's
  // data then never joins the list's fsync (a journal commit would write
  // both), and a power cut can cost the copy, never the list.
  done.list = ReplaceFileWithPieces(list_host, updated, Durability::kDurable, &done.in_list);
  // A list that could not be replaced is as it was: no copy of it is made.
  if (!done.in_list) return done.list;
  done.backup = ReplaceFileWithCopyOf(backup_host, list_host, updated, Durability::kUnsynced);
  return !done.list.ok() ? done.list : done.backup;
}

void CompleteDownload(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const SentFile& file) {
  if (file.path.empty()) return;
  Console& c = d.console;
  const std::string& path = file.path;
  const std::string& size_text = file.size_text;
  const size_t slash = path.rfind('\\');
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const bool free = IsFreeFile(d.library.areas, name) != 0;
  const int64_t file_k = SizeValue(size_text) / 1024;

  // The caller may hang up (or the time run out) at the message: the file
  // has gone all the same, so it is accounted for first and the session
  // ends with the batch.
  if (batch.FirstFile()) {
    batch.Talk([&] {
      NewLines(c, 1);
      Print(c, "Updating Download Counters...");
    });
  }

  // The list is where the download becomes a fact: when it cannot be
  // changed, nothing is (no charge, no log line) and the error handler
  // reports it.
  ListUpdate update;
  const Status listed = UpdateDownloadCounters(directory, name, &update);
  if (!update.in_list) {
    const DoorError refused = DoorErrorOf(listed, directory + "files.bbs not changed");
    ShowLocal(c, "Download of " + path + " not counted: " + refused.what() + "\r\n");
    throw refused;
  }

  // From here the list shows the download, so the caller's record and both
  // logs must say so too: every step below is taken even when one before
  // it failed (the record and the log appends each try a failed write once
  // more themselves), and the first failure goes to the error handler once
  // all of them are done. "files.bak" is only a copy: its failure is
  // reported, but takes nothing back.
  std::exception_ptr failure;
  auto keep = [&](const DoorError& e) {
    ShowLocal(c, "Download of " + path + ": " + e.what() + "\r\n");
    if (failure == nullptr) failure = std::make_exception_ptr(e);
  };
  if (!update.list.ok()) keep(DoorErrorOf(update.list, directory + "files.bbs replaced but not synced"));
  if (!update.backup.ok()) keep(DoorErrorOf(update.backup, directory + "files.bak not written"));
  auto step = [&](const auto& write) {
    try {
      write();
    } catch (const DoorError& e) {
      keep(e);
    }
  };

  if (!free) d.session.daily_k_left = static_cast<int32_t>(d.session.daily_k_left - file_k);
  if (d.library.restored_files_pending) CleanUpRestored(d.library, d.config.tape_directory);

  TagList& tags = d.library.tags;
  if (protocol.batch_limit > 1) {
    ClearTags(tags, false);
  } else if (tags.tag_count > 0) {
    tags.tagged_k = static_cast<int16_t>(tags.tagged_k - tags.tag_size[static_cast<size_t>(tags.tag_count)] / 1024);
    tags.tag_count = static_cast<int16_t>(tags.tag_count - 1);
  }

  // The charge before the logs: should the disk refuse everything after
  // the list, a caller who has the file has at least paid for it.
  step([&] { CountDownload(d.session, file_k, free, c.clock->Now()); });

  const WallTime now = c.clock->Now();
  const std::string& description = protocol.description;
  const std::string log_description = free ? "(Free D/L)" + description : description;
  const std::string door_prefix = DoorLogPrefix(d.session.bbs_kind, d.session.log_date, now);
  std::string system_message;
  std::string door_line;
  if (d.session.bbs_kind == BbsKind::kQuickBbs) {
    system_message = "  Download " + log_description + " " + path + ", " + size_text + " bytes";
    door_line = door_prefix + "  Download " + log_description + " " + path + ", " + size_text + " bytes " +
                d.session.user_full_name + "\r\n";
  } else {
    system_message = " Download " + description + " " + path + " " + size_text + " bytes";
    door_line = door_prefix + " " + description + " " + path + ", " + size_text + " bytes - " +
                d.session.user_full_name + "\r\n";
  }
  step([&] { WriteSystemLog(d, system_message); });
  step([&] { AppendToLog("Download.log", door_line, "Download.log"); });

  if (failure != nullptr) std::rethrow_exception(failure);
}

void AccountSentFile(Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const SentFile& file) {
  try {
    CompleteDownload(d, batch, protocol, file);
  } catch (const DoorEnded&) {
    batch.KeepSessionEnd();
  } catch (const DoorError&) {
    // CompleteDownload has told the sysop what failed.
    batch.KeepError();
  }
}

LoggedFileHandler DownloadSide() {
  LoggedFileHandler side;
  side.take = [](Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const LoggedFile& file) {
    AccountSentFile(d, batch, protocol, SentFile{file.path, file.size_text});
    return true;
  };
  side.raises = kDownloadBatchRaises;
  return side;
}

}  // namespace qelmo
