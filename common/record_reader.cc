// Item reader for the comma-separated tables: see record_reader.h.
#include "common/record_reader.h"

#include <limits>

#include "common/text_util.h"

namespace qelmo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Runs before an item, so it also swallows line ends that ConsumeTerminator left, such as those of
// blank lines.
void SkipBlanksAndLineEnds(RecordReader& reader) {
  while (reader.pos < reader.data.size() &&
         (IsBlank(reader.data[reader.pos]) || IsLineEnd(reader.data[reader.pos]))) {
    ++reader.pos;
  }
}

// Consumes the comma or the line end (CR LF, LF, lone CR) at the position.
void ConsumeTerminator(RecordReader& reader) {
  const std::string_view data = reader.data;
  if (reader.pos >= data.size()) return;
  char c = data[reader.pos];
  if (c == ',' || c == '\n') {
    ++reader.pos;
  } else if (c == '\r') {
    ++reader.pos;
    // CR LF counts as one terminator; a lone CR leaves the following byte for the next item.
    if (reader.pos < data.size() && data[reader.pos] == '\n') ++reader.pos;
  }
}

std::string TooLong() {
  return "item longer than " + std::to_string(kMaxItemLength) + " characters";
}

}  // namespace

bool AtEndOfData(RecordReader& reader) {
  SkipBlanksAndLineEnds(reader);
  return reader.pos >= reader.data.size();
}

Status ReadTextItem(RecordReader& reader, std::string* item) {
  item->clear();
  const std::string_view data = reader.data;
  SkipBlanksAndLineEnds(reader);
  // A comma as the last byte does not announce an empty item: after "a," the next read ends here,
  // not with "".
  if (reader.pos >= data.size()) return Status::EndOfData();
  if (data[reader.pos] == '"') {
    std::size_t close = data.find('"', reader.pos + 1);
    if (close == std::string_view::npos) return Status::Error("quoted item without closing quote");
    std::size_t length = close - reader.pos - 1;
    // The length leaves out both quotes, so exactly kMaxItemLength characters between them still
    // pass.
    if (length > kMaxItemLength) return Status::Error(TooLong());
    item->assign(data.substr(reader.pos + 1, length));
    reader.pos = close + 1;
    while (reader.pos < data.size() && data[reader.pos] != ',' && !IsLineEnd(data[reader.pos])) {
      ++reader.pos;
    }
  } else {
    std::size_t start = reader.pos;
    while (reader.pos < data.size() && data[reader.pos] != ',' && !IsLineEnd(data[reader.pos])) {
      ++reader.pos;
    }
    std::string_view raw = data.substr(start, reader.pos - start);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    // Measured after trimming, so trailing blanks never push an item over the limit.
    if (raw.size() > kMaxItemLength) return Status::Error(TooLong());
    item->assign(raw);
  }
  // Consuming the terminator guarantees progress even for an empty item: at "," nothing is
  // collected, yet the position moves on by one. Loops that read until the status is not ok rely
  // on this.
  ConsumeTerminator(reader);
  return Status::Ok();
}

Status ReadIntegerItem(RecordReader& reader, int16_t* value) {
  std::string text;
  Status status = ReadTextItem(reader, &text);
  if (!status.ok()) return status;
  if (!LeadingInt16(text, value)) {
    // Only the first 40 characters are quoted, because the item itself may be up to kMaxItemLength
    // long.
    return Status::Error("number out of the 16-bit range: " + text.substr(0, 40));
  }
  return status;
}

int32_t LeadingNumber(std::string_view text) {
  constexpr int64_t kCap = int64_t{1} << 40;  // far beyond 32 bits, far below overflow
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t whole = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Clamping after every digit keeps the next multiplication by 10 within 64 bits, however many
    // digits follow. A clamped value is still beyond 32 bits, so it ends up saturated below.
    if (whole > kCap) whole = kCap;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Round half to even on the fraction's digits.
    if (i < text.size() && IsDigit(text[i])) {
      int first = text[i] - '0';
      bool rest_nonzero = false;
      for (++i; i < text.size() && IsDigit(text[i]); ++i) {
        if (text[i] != '0') rest_nonzero = true;
      }
      // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.51 gives 3
      // because a later digit is not zero.
      if (first > 5 || (first == 5 && (rest_nonzero || whole % 2 == 1))) ++whole;
    }
  }
  // The sign is applied after rounding the magnitude, so -2.5 becomes -2 and -3.5 becomes -4.
  int64_t value = negative ? -whole : whole;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool LeadingInt16(std::string_view text, int16_t* value) {
  int32_t number = LeadingNumber(text);
  // Values that LeadingNumber saturated lie outside this range too, so they are refused rather
  // than wrapped. On failure *value keeps what it held.
  if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max()) {
    return false;
  }
  *value = static_cast<int16_t>(number);
  return true;
}

std::string QuoteItem(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

Status WithinRecord(Status status) {
  // Readers pass the status of every item after the first through here; otherwise a half-read
  // record would look like a normal stop.
  if (status.end_of_data()) return Status::Error("record cut short by the end of the file");
  return status;
}

}  // namespace qelmo
