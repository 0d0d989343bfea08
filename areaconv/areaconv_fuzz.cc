// Feeds arbitrary bytes to the area converter: it must never crash, and a
// table it has converted must be refused when converted again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "areaconv/areaconv.h"
#include "common/area_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string converted;
  if (!qelmo::ConvertAreaTable(input, &converted).ok() || converted.empty()) return 0;
  // The result reads back as a table of "N" areas unless an item held a
  // double quote (which the format cannot carry); then it must be refused.
  std::vector<qelmo::AreaRecord> records;
  if (!qelmo::ReadAreaRecords(converted, &records).ok()) return 0;
  for (const auto& r : records) {
    if (r.ratio_free != "N") return 0;
  }
  std::string twice;
  if (qelmo::ConvertAreaTable(converted, &twice).ok()) std::abort();
  return 0;
}
