#include "xfer/driver_report.h"

#include <string>
#include <string_view>

#include "common/text_util.h"

namespace qelmo {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Reads blanks then digits at `*text`; false when no digit or too many.
bool TakeNumber(std::string_view* text, uint64_t* value) {
  *text = TrimBlanks(*text);
  size_t n = 0;
  uint64_t v = 0;
  while (n < text->size() && IsDigit((*text)[n])) {
    if (n == 18) return false;
    v = v * 10 + static_cast<uint64_t>((*text)[n] - '0');
    ++n;
  }
  if (n == 0) return false;
  text->remove_prefix(n);
  *value = v;
  return true;
}

// "Bytes Sent: N   BPS:R" or "Bytes received: N[/ T]   BPS:R" without
// "ETA" (which marks a progress line). `total` is set when "/ T" is there.
bool ParseEnding(std::string_view rest, uint64_t* count, bool* has_total, uint64_t* total) {
  if (rest.find("ETA") != std::string_view::npos) return false;
  if (!TakeNumber(&rest, count)) return false;
  *has_total = false;
  rest = TrimBlanks(rest);
  if (!rest.empty() && rest[0] == '/') {
    rest.remove_prefix(1);
    if (!TakeNumber(&rest, total)) return false;
    *has_total = true;
    rest = TrimBlanks(rest);
  }
  return rest.starts_with("BPS:");
}

}  // namespace

void DriverReportParser::Feed(std::string_view data) {
  // A line at a time: the text up to the next line end is taken whole.
  while (!data.empty()) {
    const size_t end = data.find_first_of("\r\n");
    const std::string_view part = data.substr(0, end);
    if (!overlong_) {
      if (pending_.size() + part.size() > kMaxReportLine) {
        overlong_ = true;
        pending_.clear();
      } else {
        pending_.append(part);
      }
    }
    if (end == std::string_view::npos) return;
    if (!overlong_) Line(pending_);
    pending_.clear();
    overlong_ = false;
    data.remove_prefix(end + 1);
  }
}

void DriverReportParser::Finish() {
  if (!overlong_ && !pending_.empty()) Line(pending_);
  pending_.clear();
  overlong_ = false;
  current_open_ = false;
}

DriverFileReport* DriverReportParser::Current() {
  return current_open_ && !files_.empty() ? &files_.back() : nullptr;
}

void DriverReportParser::Begin(std::string_view name) {
  if (files_.size() >= kMaxReportFiles) {
    current_open_ = false;
    return;
  }
  DriverFileReport report;
  report.name = std::string(name);
  files_.push_back(std::move(report));
  current_open_ = true;
}

void DriverReportParser::Line(std::string_view line) {
  line = TrimBlanks(line);
  // rz writes its greeting without a line end, so the next message follows
  // it on the same line.
  size_t waiting = line.find(" waiting to receive.");
  if (waiting != std::string_view::npos && line.find(' ') == waiting) {
    line = TrimBlanks(line.substr(waiting + sizeof(" waiting to receive.") - 1));
  }
  if (line.empty()) return;

  const bool sending = direction_ == XferDirection::kSend;
  std::string_view begin_tag = sending ? "Sending: " : "Receiving: ";
  if (line.starts_with(begin_tag)) {
    Begin(line.substr(begin_tag.size()));
    return;
  }
  if (sending && line.starts_with("Sending ")) {
    // Xmodem: "Sending NAME, N blocks: Give your local XMODEM receive command now."
    size_t tail = line.rfind(" blocks: ");
    size_t comma = tail == std::string_view::npos ? tail : line.rfind(", ", tail);
    if (comma != std::string_view::npos && comma > 8) Begin(line.substr(8, comma - 8));
    return;
  }
  if (!sending) {
    size_t ready = line.find(": ready to receive ");
    if (ready != std::string_view::npos && line.find(' ') == ready + 1) {
      Begin(line.substr(ready + sizeof(": ready to receive ") - 1));
      return;
    }
  }

  DriverFileReport* current = Current();
  size_t skipped = line.find("skipped: ");
  if (current == nullptr && skipped != std::string_view::npos && !sending) {
    // rz refuses a file it already has before it announces it.
    Begin(line.substr(skipped + sizeof("skipped: ") - 1));
    if (Current() != nullptr) Current()->refused = true;
    current_open_ = false;
    return;
  }
  if (current == nullptr) return;
  std::string_view end_tag = sending ? "Bytes Sent:" : "Bytes received:";
  if (line.starts_with(end_tag)) {
    uint64_t count = 0;
    uint64_t total = 0;
    bool has_total = false;
    if (!ParseEnding(line.substr(end_tag.size()), &count, &has_total, &total)) return;
    if (has_total && count != total) return;
    if (!current->refused) {
      current->whole = true;
      current->bytes = count;
    }
    current_open_ = false;
    return;
  }
  if (line == "Skipped" || skipped != std::string_view::npos ||
      line.find(": cannot open ") != std::string_view::npos) {
    current->refused = true;
    current->whole = false;
  }
}

}  // namespace qelmo
