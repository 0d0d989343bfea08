// Any line either fails to parse or gives fields that format and read back
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/transfer_log.h"

// Takes the input as one log line and, if it parses, formats its fields and parses the result,
// aborting where letter, count or name differ.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  qelmo::TransferLogEntry entry;
  if (!qelmo::ParseTransferLogLine(line, &entry)) return 0;
  if (entry.name.empty() || entry.name.find(' ') != std::string::npos) std::abort();
  qelmo::TransferLogEntry again;
  std::string text = qelmo::FormatTransferLogLine(entry.result_letter, entry.bytes, entry.name);
  if (!qelmo::ParseTransferLogLine(text, &again)) std::abort();
  // bytes_text is not compared: a count written 000077 formats as 77.
  if (again.bytes != entry.bytes || again.name != entry.name || again.result_letter != entry.result_letter) {
    std::abort();
  }
  return 0;
}
