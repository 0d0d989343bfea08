// The area converter: see areaconv.h.
#include "areaconv/areaconv.h"

#include <vector>

#include "common/area_table.h"
#include "common/record_reader.h"
#include "common/text_util.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

// Rewrites a four-item area table into the five-item layout, parsing and checking the whole table
// in memory before anything is written. RunAreaConverter reads the file and hands its contents to
// ConvertAreaTable, which first tries the five-item reading to refuse a table already converted,
// then the four-item one. Only a fully converted result is written to new.qx, and the commands
// that swap the names come last.
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";
constexpr char kNewLine[] = "\r\n";

struct OldAreaRecord {
  std::string path;
  std::string name;
  std::string security_text;
  int16_t security = 0;
  std::string flag;
};

// Optional sign, digits, optional fraction: what a writer of this table puts
// in the security place. Names and flags that slide into that place when a
// table is read out of step are not numbers.
bool IsPlainNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Only digits before the point count, so "-10" and "5." pass, while "", "-" and ".5" do not.
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  return digits > 0 && i == text.size();
}

// A table with no records does not count as current, so it goes on to the four-item reading.
bool LooksCurrentLayout(std::string_view contents) {
  std::vector<AreaRecord> records;
  if (!ReadAreaRecords(contents, &records).ok() || records.empty()) return false;
  for (const AreaRecord& r : records) {
    std::string free = UpperCased(r.ratio_free);
    if (free != "Y" && free != "N") return false;
  }
  return true;
}

Status ReadOldRecords(std::string_view contents, std::vector<OldAreaRecord>* records) {
  records->clear();
  RecordReader reader{contents, 0};
  while (!AtEndOfData(reader)) {
    // Counts from 1 and is carried in the Status as its line, so the line in these errors is a
    // record number.
    const int number = static_cast<int>(records->size()) + 1;
    if (number > kMaxRecords) return Status::Error("too many records", number);
    OldAreaRecord r;
    // The order here is the order of items in the file. Security is kept as text first so that its
    // form can be checked before conversion.
    std::string* texts[] = {&r.path, &r.name, &r.security_text, &r.flag};
    for (int item = 0; item < 4; ++item) {
      Status status = ReadTextItem(reader, texts[item]);
      if (status.end_of_data()) return Status::Error("record cut short", number);
      if (!status.ok()) return status.AtLine(number);
    }
    if (!IsPlainNumber(r.security_text)) {
      return Status::Error("security item is not a number", number);
    }
    if (!LeadingInt16(r.security_text, &r.security)) {
      return Status::Error("security out of range", number);
    }
    records->push_back(std::move(r));
  }
  return Status::Ok();
}

}  // namespace

// old_contents must not view *new_contents, which is emptied before the input is read.
Status ConvertAreaTable(std::string_view old_contents, std::string* new_contents) {
  new_contents->clear();
  // This has to come before the four-item reading: two five-item records read in fours put the
  // second area's name in the security place, and a numeric name would pass there.
  if (LooksCurrentLayout(old_contents)) return Status::Error(kAlreadyConvertedMessage);
  std::vector<OldAreaRecord> records;
  Status status = ReadOldRecords(old_contents, &records);
  if (!status.ok()) {
    return Status::Error("flsearch.qx is not a 1.75 area table (record " + std::to_string(status.line()) + ": " +
                             status.reason() + "); nothing changed.",
                         status.line());
  }
  std::string out;
  for (const OldAreaRecord& r : records) {
    // Security is written from the parsed number, so "+5" comes out as 5.
    out += QuoteItem(r.path) + ',' + QuoteItem(r.name) + ',' + IntToText(r.security) + ',' +
           QuoteItem(r.flag) + ",\"N\"\r\n";
  }
  *new_contents = std::move(out);
  return Status::Ok();
}

int RunAreaConverter(CommandRunner& runner, std::ostream& screen) {
  screen << kClearScreen << "Converting flsearch.qx 1.75 to 1.76" << kNewLine << std::flush;

  std::string table_path;
  std::string old_contents;
  bool exists = false;
  Status read = ResolveDosPath("flsearch.qx", &table_path);
  if (read.ok()) read = ReadWholeFile(table_path, &old_contents, &exists, kSmallFileLimit);
  if (!read.ok() || !exists) {
    screen << (read.ok() ? "flsearch.qx not found in the current directory; nothing changed."
                               : "flsearch.qx could not be read; nothing changed.")
           << kNewLine << std::flush;
    return 1;
  }

  std::string new_contents;
  Status status = ConvertAreaTable(old_contents, &new_contents);
  if (!status.ok()) {
    screen << status.reason() << kNewLine << std::flush;
    return 1;
  }

  std::string new_path;
  Status written = ResolveDosPath("new.qx", &new_path);
  if (written.ok()) written = ReplaceFileContents(new_path, new_contents);
  if (!written.ok()) {
    screen << "new.qx could not be written; nothing changed." << kNewLine << std::flush;
    return 1;
  }
  screen << kNewLine << std::flush;

  // The order matters: REN does not replace an existing file, so the old backup goes first, then
  // flsearch.qx gives up its name to new.qx.
  runner.Run("del flsearch.bak", Attach::kLocal);
  runner.Run("REN flsearch.qx flsearch.bak", Attach::kLocal);
  runner.Run("REN New.QX flsearch.qx", Attach::kLocal);

  screen << "Done!" << kNewLine << std::flush;
  return 0;
}

}  // namespace qelmo
