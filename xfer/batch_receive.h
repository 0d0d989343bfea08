// A batch receive (no NAME given). The driver writes into a flat directory
// of the adapter's own under $TMPDIR (default /tmp), never into the upload
// directory, so nothing it writes reaches the callers' files before it has
// been judged; what counts then is what is on disk, never a name from the
// driver's report (it prints the sender's names raw, so a name with a line
// end in it could announce any other name).
#ifndef QELMO_XFER_BATCH_RECEIVE_H_
#define QELMO_XFER_BATCH_RECEIVE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "platform/unique_fd.h"
#include "xfer/driver_report.h"

namespace qelmo {

// The directory is removed with everything left in it when the object
// ends (the adapter keeps the ending signals blocked meanwhile, so a signal
// still ends here); only a SIGKILL can leave it behind in $TMPDIR.
class FlatReceiveDir {
 public:
  FlatReceiveDir() = default;
  ~FlatReceiveDir();
  FlatReceiveDir(const FlatReceiveDir&) = delete;
  FlatReceiveDir& operator=(const FlatReceiveDir&) = delete;

  // An error with a message when it cannot be made.
  Status Create();
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

 private:
  std::string path_;
  UniqueFd fd_;
};

// A name the sender proposed that may stand as a file of its own: not
// empty, no blank or control byte (it must stand in a log line), no leading
// ".", no "/" or "\".
bool IsPlainReceivedName(const std::string& name);

// One line of the transfer log for a received file.
struct ReceivedLine {
  char letter = 'E';        // "Z" stored, "E" refused or failed
  uint64_t bytes = 0;       // size stored
  std::string name;         // "Z": the stored host path; "E": the loggable form of the name
  std::string why;          // for the local side, "E" only
};

// Judges what the driver left in `dir` against `reports` and moves what is
// accepted into `dest_dir` (a host directory); one line per entry, in report
// order, then the files no report named. Afterwards `dir` holds nothing.
//   - not a regular file (a subdirectory, a link, a FIFO): removed with all
//     it holds, refused;
//   - not IsPlainReceivedName: deleted, refused;
//   - a regular file: accepted only when the report has a whole-ending entry
//     of exactly that name whose count is the file's size; else deleted.
// An accepted file never replaces anything: it keeps its name when the
// upload directory may keep it (common/stored_name.h) and no entry there
// has it in any case, else it gets the first free "~n" short name
// (clean.txt beside CLEAN.TXT becomes CLEAN~1.TXT). Names are chosen under
// the upload directory's shared lock, so nodes storing at once never pick
// one name.
std::vector<ReceivedLine> TakeReceivedFiles(const std::string& dir, const std::vector<DriverFileReport>& reports,
                                            const std::string& dest_dir);

// Removes `path` and, when it is a directory, everything below it; links
// are removed, never followed. False when something stayed.
bool RemoveTree(const std::string& path);

}  // namespace qelmo

#endif  // QELMO_XFER_BATCH_RECEIVE_H_
