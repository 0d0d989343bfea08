// Reads what an lrzsz driver (sz, sb, sx, rz, rb, rx; 0.12.21 with LC_ALL=C)
// reports on its standard error at its standard verbosity, and turns it into
// one result per file, in the order the driver handled them.
//
// The driver writes lines ended by LF or CR (progress lines are rewritten in
// place with CR). The lines that carry meaning:
//   sending    "Sending: NAME" (Zmodem, Ymodem) or "Sending NAME, N blocks: ..."
//              (Xmodem) begins a file; "Bytes Sent: N   BPS:R" (a count with
//              no "/" and no "ETA") ends it whole; "...skipped: NAME" means the
//              receiver refused it.
//   receiving  "Receiving: NAME" or "rx: ready to receive NAME" begins a file;
//              "Bytes received: N/ T   BPS:R" with N equal to T (or "Bytes
//              received: N   BPS:R" from Xmodem) ends it whole; "Skipped" and
//              "...skipped: NAME" and "...cannot open NAME: ..." mean it was
//              refused ("file exists, skipped: NAME" comes with no
//              "Receiving:" line before it and stands for a file of its own).
// A file that began and got no whole-ending line failed (a cut link, a killed
// peer, a protocol error). Everything else is chatter and is ignored, which
// makes the reading conservative: a change of wording in another lrzsz
// version can only turn files into failures, never a failure into a file.
//
// Lines longer than kMaxReportLine are ignored whole; at most kMaxReportFiles
// files are kept.
#ifndef QELMO_XFER_DRIVER_REPORT_H_
#define QELMO_XFER_DRIVER_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xfer/xfer_command.h"

namespace qelmo {

inline constexpr size_t kMaxReportLine = 1024;
inline constexpr size_t kMaxReportFiles = 10000;

struct DriverFileReport {
  std::string name;       // as the driver wrote it
  bool whole = false;     // the driver reported the file through to its end
  bool refused = false;   // skipped by the receiver, or it could not be opened
  uint64_t bytes = 0;     // the driver's count on the ending line
};

class DriverReportParser {
 public:
  explicit DriverReportParser(XferDirection direction) : direction_(direction) {}

  // Any chunk of the driver's standard error, as it comes.
  void Feed(std::string_view data);
  // The driver has ended: a last line without its line end counts.
  void Finish();

  const std::vector<DriverFileReport>& files() const { return files_; }

 private:
  void Line(std::string_view line);
  void Begin(std::string_view name);
  DriverFileReport* Current();

  XferDirection direction_;
  std::string pending_;
  bool overlong_ = false;
  bool current_open_ = false;
  std::vector<DriverFileReport> files_;
};

}  // namespace qelmo

#endif  // QELMO_XFER_DRIVER_REPORT_H_
