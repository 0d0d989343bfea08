// protocol.qx reader, writer and the door's protocol table: see
// protocol_table.h.
#include "common/protocol_table.h"

#include "common/record_reader.h"
#include "common/text_util.h"

namespace qelmo {
namespace {

// Reads the 7 items of one record; end of data before the first item is
// the normal end, anywhere later it is a record cut short.
Status ReadProtocolRecord(RecordReader& reader, ProtocolRecord* record) {
  // ReadAllRecords skips blanks and line ends before it calls this, so on that path there is
  // always an item to read here.
  Status status = ReadTextItem(reader, &record->kind);
  if (!status.ok()) return status;
  if (status = WithinRecord(ReadTextItem(reader, &record->key)); !status.ok()) return status;
  if (status = WithinRecord(ReadTextItem(reader, &record->description)); !status.ok()) return status;
  // Items are counted, not lines: a line that lacks an item takes it from the line below, and the
  // records after it shift.
  if (status = WithinRecord(ReadIntegerItem(reader, &record->batch_limit)); !status.ok()) return status;
  if (status = WithinRecord(ReadTextItem(reader, &record->command)); !status.ok()) return status;
  if (status = WithinRecord(ReadTextItem(reader, &record->result_type)); !status.ok()) return status;
  return WithinRecord(ReadIntegerItem(reader, &record->efficiency));
}

}  // namespace

Status ReadProtocolRecords(std::string_view contents, std::vector<ProtocolRecord>* records) {
  return ReadAllRecords(contents, records, ReadProtocolRecord);
}

std::string WriteProtocolRecords(const std::vector<ProtocolRecord>& records) {
  std::string out;
  for (const ProtocolRecord& r : records) {
    // The format has no field names, so this order must match the order of reads in
    // ReadProtocolRecord.
    out += QuoteItem(r.kind) + ',' + QuoteItem(r.key) + ',' + QuoteItem(TrimRight(r.description)) +
           ',' + IntToText(r.batch_limit) + ',' + QuoteItem(TrimRight(r.command)) + ',' +
           QuoteItem(r.result_type) + ',' + IntToText(r.efficiency) + "\r\n";
  }
  return out;
}

Status LoadProtocols(std::string_view contents, int baud_rate, ProtocolTable* table) {
  *table = ProtocolTable();
  std::vector<ProtocolRecord> records;
  Status status = ReadProtocolRecords(contents, &records);
  // The records go to a local vector first, so a fault in record 6 also discards the five good
  // ones before it and no entry reaches the table.
  if (!status.ok()) return status;
  const std::string baud = IntToText(baud_rate);
  for (ProtocolRecord& r : records) {
    std::vector<ProtocolEntry>* list = nullptr;
    if (r.kind == "D") {
      list = &table->download_protocols;
    } else if (r.kind == "U") {
      list = &table->upload_protocols;
    } else {
      continue;
    }
    // The limit is checked per list, and the loop goes on: an upload record after the 31st
    // download record is still taken.
    if (static_cast<int>(list->size()) >= kMaxProtocolsPerKind) continue;
    // This must come before the move below. With 9600, "go B$/B$" becomes "go 9600/9600"; a "B$"
    // in the description stays.
    ReplaceAll(r.command, "B$", baud);
    list->push_back({std::move(r.key), std::move(r.description), r.batch_limit,
                     std::move(r.command), std::move(r.result_type), r.efficiency});
  }
  table->download_protocol_count = static_cast<int>(table->download_protocols.size());
  table->upload_protocol_count = static_cast<int>(table->upload_protocols.size());
  return Status::Ok();
}

}  // namespace qelmo
