// Any report, cut anywhere, gives the same files as fed whole, and never a
// file that is both whole and refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xfer/driver_report.h"

// Derives its settings from the input's first byte: the lowest bit picks the direction and the
// other seven give a chunk size from 1 to 128. A first byte of 7, for example, means sending in
// chunks of 4. Two parsers then read the remaining bytes, and abort() reports a disagreement to
// the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  qelmo::XferDirection direction = (data[0] & 1) ? qelmo::XferDirection::kSend : qelmo::XferDirection::kReceive;
  size_t chunk = 1 + (data[0] >> 1);
  std::string_view report(reinterpret_cast<const char*>(data + 1), size - 1);
  qelmo::DriverReportParser whole(direction);
  whole.Feed(report);
  whole.Finish();
  qelmo::DriverReportParser cut(direction);
  for (size_t at = 0; at < report.size(); at += chunk) cut.Feed(report.substr(at, chunk));
  cut.Finish();
  if (whole.files().size() != cut.files().size()) std::abort();
  for (size_t i = 0; i < whole.files().size(); ++i) {
    const qelmo::DriverFileReport& a = whole.files()[i];
    const qelmo::DriverFileReport& b = cut.files()[i];
    if (a.name != b.name || a.whole != b.whole || a.refused != b.refused || a.bytes != b.bytes) std::abort();
    if (a.whole && a.refused) std::abort();
    // A name is cut out of one line, so the line limit bounds it too.
    if (a.name.size() > qelmo::kMaxReportLine) std::abort();
  }
  return 0;
}
