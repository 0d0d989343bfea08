/*
 * Writes and reads a log line laid out in fixed columns: a letter, a right-aligned byte count and
 * a name. Writer and reader share the column constants and one widening rule, so a count that
 * outgrows its field moves the name by the same distance on both sides. The reader passes the
 * letter on unjudged, and sorting it into an outcome is a separate step.
 */
#include "common/transfer_log.h"

#include <string>

#include "common/text_util.h"

namespace qelmo {
namespace {

constexpr size_t kCountStart = 2;   // column 3, 0-based
constexpr size_t kCountEnd = 8;     // one past column 8
constexpr size_t kMaxCountDigits = 18;  // fits uint64_t with room to spare

}  // namespace

TransferResult ClassifyTransferLetter(char result_letter) {
  // Case matters here: 'z' means sent, while 'Z' and unlisted letters fall through to received.
  switch (result_letter) {
    case 'E':
    case 'e':
    case 'L':
    case 'l':
    case ' ':
      return TransferResult::kFailed;
    case 'b':
    case 'z':
    case 'S':
      return TransferResult::kSent;
    default:
      return TransferResult::kReceived;
  }
}

std::string FormatTransferLogLine(char result_letter, uint64_t bytes, std::string_view name) {
  std::string count = std::to_string(bytes);
  std::string line;
  line.reserve(kTransferLogNameColumn + count.size() + name.size() + 2);
  line += result_letter;
  line += ' ';
  if (count.size() < kCountEnd - kCountStart) line.append(kCountEnd - kCountStart - count.size(), ' ');
  line += count;
  // The name column moves right by exactly as much as the count widened.
  size_t widened = count.size() > kCountEnd - kCountStart ? count.size() - (kCountEnd - kCountStart) : 0;
  // The gap is 42 blanks at any width: 50 - 8 for six digits, 50 + 2 - 10 for eight.
  line.append(kTransferLogNameColumn - 1 + widened - line.size(), ' ');
  line += name;
  line += "\r\n";
  return line;
}

bool ParseTransferLogLine(std::string_view line, TransferLogEntry* entry) {
  // One line end only: a CR before it belongs to the line.
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") {
    line.remove_suffix(2);
  } else if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  // From here the letter and count columns can be indexed without further length checks.
  if (line.size() < kCountEnd) return false;

  size_t pos = kCountStart;
  while (pos < kCountEnd && line[pos] == ' ') ++pos;
  if (pos == kCountEnd || !IsDigit(line[pos])) return false;
  size_t digits_start = pos;
  while (pos < line.size() && IsDigit(line[pos])) ++pos;
  size_t digits = pos - digits_start;
  // Eighteen nines stay below the 64-bit limit, so the sum below cannot overflow.
  if (digits > kMaxCountDigits) return false;
  // Blanks only after a count that ends inside its columns.
  for (; pos < kCountEnd; ++pos) {
    if (line[pos] != ' ') return false;
  }
  size_t count_end = digits_start + digits;
  // Measured from where the digits end: "z 10485760" ends at index 10, so the name starts at 52.
  size_t widened = count_end > kCountEnd ? count_end - kCountEnd : 0;

  size_t name_start = kTransferLogNameColumn - 1 + widened;
  if (line.size() <= name_start || line[name_start] == ' ') return false;
  // Whatever follows the name after a blank, such as a serial number, is ignored.
  size_t name_end = line.find(' ', name_start);
  if (name_end == std::string_view::npos) name_end = line.size();

  std::string_view count_text = line.substr(digits_start, digits);
  uint64_t bytes = 0;
  for (char c : count_text) bytes = bytes * 10 + static_cast<uint64_t>(c - '0');

  // `entry` is filled only after every check, so a refused line leaves it unchanged.
  entry->result_letter = line[0];
  entry->bytes = bytes;
  entry->bytes_text = std::string(count_text);
  entry->name = std::string(line.substr(name_start, name_end - name_start));
  return true;
}

}  // namespace qelmo
