// protocol.qx: the transfer protocols the door offers. One record of 7 items
// per protocol (record syntax in record_reader.h):
//   kind, key, description, batch limit, command, result type, efficiency
// e.g. "D","Z","Zmodem",10,"DSZ SZ","D",0
// kind "D" is a download protocol, "U" an upload protocol (exact, upper
// case); any other kind is skipped by the door. Text items are quoted,
// integers plain digits.
//
// The door keeps at most kMaxProtocolsPerKind of each kind; further records
// of that kind are ignored (first ones in file order kept), so a file with
// more than the editor keeps still lets the door start.
#ifndef QELMO_COMMON_PROTOCOL_TABLE_H_
#define QELMO_COMMON_PROTOCOL_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace qelmo {

inline constexpr int kMaxProtocolsPerKind = 30;

// One record as it stands in the file.
struct ProtocolRecord {
  std::string kind;
  std::string key;
  std::string description;
  int16_t batch_limit = 0;
  std::string command;
  std::string result_type;  // "E" errorlevel, "D" DSZ log, "O" other
  int16_t efficiency = 0;   // percent
};

// One protocol of the door's table ("B$" already replaced in command).
struct ProtocolEntry {
  std::string key;
  std::string description;
  int16_t batch_limit = 0;
  std::string command;
  std::string result_type;
  int16_t efficiency = 0;
};

// Entry i (1-based, file order) is download_protocols[i - 1]; the counts
// equal the vectors' sizes.
struct ProtocolTable {
  std::vector<ProtocolEntry> download_protocols;
  std::vector<ProtocolEntry> upload_protocols;
  int download_protocol_count = 0;
  int upload_protocol_count = 0;
};

// Every record of the file, in order. Errors: a record cut short by the end
// of the data, an integer item out of range, an unclosed quote, more than
// kMaxRecords records; status.line() is the record number.
Status ReadProtocolRecords(std::string_view contents, std::vector<ProtocolRecord>* records);

// The file as the editor writes it: one line per record, text items quoted,
// description and command without trailing blanks, the other texts as they
// stand, integers as digits, CR LF after each line.
std::string WriteProtocolRecords(const std::vector<ProtocolRecord>& records);

// Builds the door's table: every "B$" in a command becomes `baud_rate` in
// plain digits; kinds "D" and "U" go to their lists, others are dropped.
// *table is replaced; on error it is left empty.
Status LoadProtocols(std::string_view contents, int baud_rate, ProtocolTable* table);

}  // namespace qelmo

#endif  // QELMO_COMMON_PROTOCOL_TABLE_H_
