// Feeds arbitrary bytes to the table readers and the door's loaders: none
// may crash or hang. Tables read without a double quote inside any text
// item must write out and read back identically (a quote inside an item
// cannot be written in this format).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/area_table.h"
#include "common/protocol_table.h"
#include "common/record_reader.h"

namespace {

bool HasQuote(const std::string& text) { return text.find('"') != std::string::npos; }

void CheckProtocols(std::string_view input) {
  std::vector<qelmo::ProtocolRecord> records;
  if (!qelmo::ReadProtocolRecords(input, &records).ok()) return;
  for (const auto& r : records) {
    if (HasQuote(r.kind) || HasQuote(r.key) || HasQuote(r.description) || HasQuote(r.command) ||
        HasQuote(r.result_type)) {
      return;
    }
  }
  const std::string written = qelmo::WriteProtocolRecords(records);
  std::vector<qelmo::ProtocolRecord> again;
  if (!qelmo::ReadProtocolRecords(written, &again).ok()) std::abort();
  if (again.size() != records.size()) std::abort();
  if (qelmo::WriteProtocolRecords(again) != written) std::abort();
}

void CheckAreas(std::string_view input) {
  std::vector<qelmo::AreaRecord> records;
  if (!qelmo::ReadAreaRecords(input, &records).ok()) return;
  for (const auto& r : records) {
    if (HasQuote(r.path) || HasQuote(r.name) || HasQuote(r.flag) || HasQuote(r.ratio_free)) return;
  }
  const std::string written = qelmo::WriteAreaRecords(records);
  std::vector<qelmo::AreaRecord> again;
  if (!qelmo::ReadAreaRecords(written, &again).ok()) std::abort();
  if (again.size() != records.size()) std::abort();
  if (qelmo::WriteAreaRecords(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qelmo::RecordReader reader{input, 0};
  for (;;) {
    std::string item;
    std::size_t before = reader.pos;
    qelmo::Status status = qelmo::ReadTextItem(reader, &item);
    if (!status.ok()) break;
    if (reader.pos <= before) std::abort();  // every item moves forward
  }
  CheckProtocols(input);
  CheckAreas(input);
  qelmo::ProtocolTable protocols;
  qelmo::LoadProtocols(input, 9600, &protocols);
  qelmo::AreaTable areas;
  qelmo::LoadAreas(input, 10, {"X-------", "--------", "--------", "-------X"}, true, "D:\\TEMP\\",
                   &areas);
  return 0;
}
