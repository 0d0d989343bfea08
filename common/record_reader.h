// Item reader for the comma-separated record files protocol.qx and
// flsearch.qx (and the converter's older area layout).
//
// Items are read in sequence; records need not be one per line:
// - Blanks (space, tab) and line ends before an item are skipped, so blank
//   lines between records, and the line end after a record's last item,
//   disappear.
// - An item starting with a double quote runs to the next double quote;
//   commas and line ends inside are part of the value, the quotes are not.
//   Anything between the closing quote and the next comma or line end is
//   dropped. A quote that is never closed is an error (a truncated file
//   must not yield a half item).
// - Any other item ends at the next comma or line end (CR LF, LF or a lone
//   CR) and loses its trailing blanks. A quote inside such an item is kept.
// - The comma or line end that ends an item is consumed.
// - Any other byte, NUL and bytes above 127 included, is ordinary text.
//
// Integer items: the item's leading decimal number (optional sign, digits,
// optional fraction, rounded half to even as BASIC rounds to an integer);
// an item without a number is 0; a value outside -32768..32767 is an error.
//
// Limits: an item longer than kMaxItemLength bytes is an error (the old
// programs' strings held at most 32767 characters), and the table readers
// stop with an error after kMaxRecords records, so memory stays bounded by
// a small multiple of the input whatever the bytes are.
#ifndef QELMO_COMMON_RECORD_READER_H_
#define QELMO_COMMON_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"

namespace qelmo {

inline constexpr std::size_t kMaxItemLength = 32767;
inline constexpr int kMaxRecords = 10000;

// A position in the text being read. `data` must outlive the reader.
struct RecordReader {
  std::string_view data;
  std::size_t pos = 0;
};

// Skips blanks and line ends; true when nothing but those is left.
bool AtEndOfData(RecordReader& reader);

// Reads the next item as text. End of data before an item starts gives
// Status::EndOfData (reader unchanged apart from skipped blanks).
Status ReadTextItem(RecordReader& reader, std::string* item);

// Reads the next item as a 16-bit integer (rules above).
Status ReadIntegerItem(RecordReader& reader, int16_t* value);

// The leading decimal number of `text` after leading blanks, rounded half
// to even, saturated at the 32-bit limits; 0 when there is none.
int32_t LeadingNumber(std::string_view text);

// LeadingNumber, false when the value does not fit a signed 16-bit integer.
bool LeadingInt16(std::string_view text, int16_t* value);

// A text item as the editor writes it: the text between double quotes, as
// it stands (a double quote inside cannot be written back and ends the
// item early when read again).
std::string QuoteItem(std::string_view text);

// The status of reading an item after a record's first: the end of the data
// there is a record cut short, an error; any other status is passed on.
Status WithinRecord(Status status);

// Reads every record of `contents` in order: `read_one(reader, &record)`
// reads one record's items and returns its status. Any status but ok stops
// the reading with that status, its line() set to the record's number
// (1-based); more than kMaxRecords records is an error too. On any error
// `records` is left empty.
template <typename Record, typename ReadOne>
Status ReadAllRecords(std::string_view contents, std::vector<Record>* records,
                      ReadOne read_one) {
  records->clear();
  RecordReader reader{contents, 0};
  while (!AtEndOfData(reader)) {
    int number = static_cast<int>(records->size()) + 1;
    if (number > kMaxRecords) {
      records->clear();
      return Status::Error("more than " + std::to_string(kMaxRecords) + " records", number);
    }
    Record record;
    Status status = read_one(reader, &record);
    if (!status.ok()) {
      records->clear();
      return status.AtLine(number);
    }
    records->push_back(std::move(record));
  }
  return Status::Ok();
}

}  // namespace qelmo

#endif  // QELMO_COMMON_RECORD_READER_H_
