// The text display engine: a text or a file written in pieces of 12
// characters with a key test after each piece, so that a typed key stops or
// pauses the display within one piece; and the screens built on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "door/console/console.h"
#include "door/console/console_internal.h"
#include "door/console/console_output.h"
#include "door/console/keys.h"
#include "door/console/session_clock.h"
#include "door/console/show_text.h"
#include "platform/dos_path.h"
#include "platform/link/link_io.h"
#include "platform/shared_file.h"
#include "platform/signals.h"

namespace qelmo {
namespace {

constexpr size_t kPiece = 12;
constexpr size_t kReadChunk = 64 * 1024;
// How much output may pass before the key test also asks poll() about the
// descriptors; between those, it looks only at what the link and the
// terminal already hold. One link block: on a fast line each block then
// costs one write and one poll.
constexpr uint64_t kInputCheckBytes = kLinkBlock;

bool IsRegularFile(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosFileExists(std::string_view name) { return IsRegularFile(HostPath(name)); }

// The source of a display: the text itself, or a file read in large chunks.
class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {}
  explicit Source(int fd) : fd_(fd) {}
  ~Source() {
    if (fd_ >= 0) close(fd_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // The next `pieces` pieces of kPiece bytes in one view, fewer where the
  // text or what the file gave so far ends (a piece is short only where
  // the file has fewer bytes than that left after a read); empty at the end.
  std::string_view Next(size_t pieces = 1) {
    if (fd_ < 0) {
      std::string_view run = text_.substr(0, pieces * kPiece);
      text_.remove_prefix(run.size());
      return run;
    }
    if (buffer_.size() - offset_ < kPiece && !eof_) Refill();
    size_t left = buffer_.size() - offset_;
    size_t n = std::min(pieces * kPiece, left < kPiece || eof_ ? left : left - left % kPiece);
    std::string_view run(buffer_.data() + offset_, n);
    offset_ += n;
    return run;
  }

  // Gives back the last `n` bytes of what Next returned.
  void Unread(size_t n) {
    if (fd_ < 0) {
      text_ = std::string_view(text_.data() - n, text_.size() + n);
    } else {
      offset_ -= n;
    }
  }

 private:
  void Refill() {
    buffer_.erase(0, offset_);
    offset_ = 0;
    size_t have = buffer_.size();
    buffer_.resize(have + kReadChunk);
    ssize_t got;
    do {
      got = read(fd_, buffer_.data() + have, kReadChunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      eof_ = true;  // a read error ends the display like the end of the file
      got = 0;
    }
    buffer_.resize(have + static_cast<size_t>(got));
  }

  std::string_view text_;
  int fd_ = -1;
  std::string buffer_;
  size_t offset_ = 0;
  bool eof_ = false;
};

// Whether `key` is one of the keys of the list. The list is read key by
// key: character 0 and the character after it are one extended key, so the
// F10 entry ("\0" "D") does not make a plain D a listed key.
bool Contains(const std::string& keys, const std::string& key) {
  if (key.empty()) return false;
  for (size_t i = 0; i < keys.size();) {
    size_t length = (keys[i] == '\0' && i + 1 < keys.size()) ? 2 : 1;
    if (keys.compare(i, length, key) == 0) return true;
    i += length;
  }
  return false;
}

// Whether the key test after a piece may be left out: the link and the
// terminal each say that nothing has come in since they were last asked and
// that output may be queued. Both take input in only when asked or
// Serviced, and the piece loop polls them at least once per block, so a key
// is still seen within a block of output; one already taken in stops the
// display at the next piece.
bool NothingNew(Console& c) {
  if (c.local != nullptr && c.local->MayHaveKey()) return false;
  if (!c.state.local_mode && c.link && (Bookkeeping(c).link_broken || Bookkeeping(c).settle_pending || !c.link->Quiet())) {
    return false;
  }
  return !HangupSignalled();
}

// Pause: until a key or 25 clock seconds, the key that ends it dropped.
void Pause(Console& c) {
  FlushInput(c);
  const int32_t start = ClockSeconds(c);
  for (;;) {
    if (ClockSecondsSince(c, start) - start >= 25) break;
    if (KeyWaiting(c)) break;
    ConsoleWait(c, MsUntilClockSecond(c, start + 25, start));
  }
  FlushInput(c);
}

}  // namespace

std::optional<Key> ShowText(Console& c, std::string_view text, TextMode mode, std::string_view listed) {
  const std::string keys = UpperCased(listed);
  UpdateClock(c, ClockUpdate::kTimeCheck);

  std::unique_ptr<Source> source;
  const bool from_file = mode == TextMode::kFileThenKey || mode == TextMode::kFile ||
                         mode == TextMode::kFilePaged || mode == TextMode::kFilePauseOnly;
  const bool paged = mode == TextMode::kFilePaged || mode == TextMode::kFilePauseOnly;
  if (from_file) {
    std::string host = HostPath(text);
    Result<UniqueFd> opened = OpenFileForReading(host);  // regular files only, never blocking in open
    if (!opened.ok()) {
      DataFileNotFound(c);
      return std::nullopt;
    }
    source = std::make_unique<Source>(opened->release());
    if (paged) {
      ClearScreen(c);
      Print(c, mode == TextMode::kFilePaged ? "Press S to Stop or P to Pause." : "Press P to Pause.");
      NewLines(c, 2);
    }
  } else {
    source = std::make_unique<Source>(text);
  }

  const bool can_pause = mode == TextMode::kTextPausable || paged;
  const bool can_stop = mode == TextMode::kTextPausable || mode == TextMode::kFilePaged;
  const bool listed_keys_stop = !paged;
  std::optional<Key> answer;
  // Pieces collect in the link and go out a block at a time; the key test
  // still follows every piece.
  struct Batch {
    Console& c;
    explicit Batch(Console& console) : c(console) {
      Bookkeeping(c).batch_output = true;
      Bookkeeping(c).display_bytes = 0;
    }
    // Also on the way out of a hang-up (the local screen's worker then
    // ends with the display). Inside an OutputBatch the queue is the
    // batch's to hand on.
    ~Batch() {
      EndDisplayLocal(c);
      if (Bookkeeping(c).output_batches == 0) PushOutput(c);
    }
  };
  std::optional<Batch> batch(std::in_place, c);
  // The time check (a wall-clock reading) runs before a piece whenever the
  // door has waited since the last check, and at least once per block of
  // output: on a fast link time cannot move on much within a block, and the
  // clock would otherwise cost more than the piece itself.
  uint64_t checked_at_wait = ~uint64_t{0};
  uint64_t unchecked_bytes = 0;
  bool room = false;
  // The first key test of a display is a full one (the link may then look
  // at its descriptor); the later ones may be left out (NothingNew).
  bool asked = false;
  for (;;) {
    if (Bookkeeping(c).wait_count != checked_at_wait || unchecked_bytes >= kInputCheckBytes) {
      UpdateClock(c, ClockUpdate::kTimeCheck);
      checked_at_wait = Bookkeeping(c).wait_count;
      unchecked_bytes = 0;
    }
    // While the link and the terminal are quiet, the key tests after the
    // next pieces would all be left out until the link has a block to write,
    // the time check is due or the descriptors are to be polled: those
    // pieces go as one run, with the same effect as one by one. A piece with
    // a form feed goes on its own.
    size_t pieces = 1;
    if (asked && room && NothingNew(c)) {
      size_t bytes = std::min(kInputCheckBytes - unchecked_bytes, kInputCheckBytes - Bookkeeping(c).bytes_since_input_check);
      if (!c.state.local_mode && c.link) bytes = std::min(bytes, c.link->QuietRoom());
      pieces = std::max<size_t>(1, (bytes + kPiece - 1) / kPiece);
    }
    std::string_view piece = source->Next(pieces);
    if (piece.empty()) break;
    if (piece.size() > kPiece) {
      if (const void* ff = std::memchr(piece.data(), '\f', piece.size())) {
        size_t keep = std::max(kPiece, static_cast<size_t>(static_cast<const char*>(ff) - piece.data()) / kPiece * kPiece);
        source->Unread(piece.size() - keep);
        piece = piece.substr(0, keep);
      }
    }
    // The key test after the previous piece read the link status already;
    // when it showed room, the output wait would only read it again.
    PrintPiece(c, piece, room);
    unchecked_bytes += piece.size();
    if (Bookkeeping(c).bytes_since_input_check >= kInputCheckBytes) ConsoleWait(c, 0);
    if (asked && NothingNew(c)) {
      room = true;
      continue;
    }
    asked = true;
    if (!KeyWaitingWithRoom(c, &room)) continue;
    room = false;
    Key key = GetKey(c);
    UpperCase(key);
    if (key == "P" && can_pause) {
      Pause(c);
      continue;
    }
    bool stop = false;
    if (key == "S" && can_stop) {
      FlushOutput(c);
      stop = true;
    }
    if (listed_keys_stop && Contains(keys, key)) {
      answer = key;
      if (!stop) FlushOutput(c);
      stop = true;
    }
    if (stop) break;
  }
  source.reset();
  batch.reset();

  // Modes 1 and 4 wait for a listed key when the display was not answered.
  if ((mode == TextMode::kTextThenKey || mode == TextMode::kFileThenKey) && !answer && !keys.empty()) {
    for (;;) {
      WaitForKey(c);
      Key key = GetKey(c);
      UpperCase(key);
      if (Contains(keys, key)) return key;
    }
  }
  return answer;
}

std::optional<Key> ShowPrompt(Console& c, std::string_view text, std::string_view keys, PromptHow how) {
  TextMode mode = TextMode::kText;
  switch (how) {
    case PromptHow::kWaitForKey: mode = TextMode::kTextThenKey; break;
    case PromptHow::kNoWait: mode = TextMode::kTextNoWait; break;
    case PromptHow::kPausable: mode = TextMode::kTextPausable; break;
  }
  return ShowText(c, text, mode, keys);
}

void ShowPagedFile(Console& c, std::string_view file_name, bool pause_only) {
  ShowText(c, file_name, pause_only ? TextMode::kFilePauseOnly : TextMode::kFilePaged, "");
}

std::optional<Key> ShowScreen(Console& c, std::string_view base_name, std::string_view keys, bool no_wait) {
  std::string name = std::string(base_name) + (c.state.ansi_screens != 0 ? ".ANS" : ".ASC");
  if (!DosFileExists(name)) name = std::string(base_name) + ".ASC";
  if (!DosFileExists(name)) {
    DataFileNotFound(c);
    return std::nullopt;
  }
  return ShowText(c, name, no_wait ? TextMode::kFile : TextMode::kFileThenKey, keys);
}

void DataFileNotFound(Console& c) { PrintLine(c, "\r\n\r\nDATA FILE NOT FOUND"); }

}  // namespace qelmo
