// Where a batch receive (no NAME given) writes, and how what it wrote is
// taken into the directory the adapter was started in (the upload
// directory).
//
// The driver runs in a flat directory of the adapter's own under $TMPDIR
// (default /tmp), never in the upload directory, so nothing it writes
// reaches the callers' files until it has been judged. After the driver has
// ended, what counts is what is on disk there, never a name from the
// driver's report: the report prints the sender's names raw, so a name with
// a line end in it could announce any other name. Each entry of the
// directory:
//   - not a regular file (a subdirectory, a link, a FIFO): removed with all
//     it holds, refused;
//   - a name that is not a plain received name (empty, a blank or a control
//     byte, a leading ".", a "/" or "\"): deleted, refused;
//   - a regular file: accepted only when the report has a whole-ending entry
//     of exactly that name whose count is the file's size; else deleted.
// An accepted file is moved into the upload directory without ever
// replacing anything: it keeps its name when that is a name the upload
// directory may keep (common/stored_name.h) and no entry there has it in any
// case; else it gets the short name with the first free "~n" tail
// (clean.txt beside CLEAN.TXT becomes CLEAN~1.TXT, files.bbs FILES~1.BBS).
// Names are chosen under the upload directory's shared lock, so nodes
// storing at once never pick one name.
//
// The directory is removed with everything left in it when the FlatReceiveDir
// ends (the adapter keeps the ending signals blocked meanwhile, so a signal
// still ends here); only a SIGKILL can leave it behind, empty or not, in
// $TMPDIR.
#ifndef QELMO_XFER_BATCH_RECEIVE_H_
#define QELMO_XFER_BATCH_RECEIVE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "xfer/driver_report.h"

namespace qelmo {

class FlatReceiveDir {
 public:
  FlatReceiveDir() = default;
  ~FlatReceiveDir();
  FlatReceiveDir(const FlatReceiveDir&) = delete;
  FlatReceiveDir& operator=(const FlatReceiveDir&) = delete;

  // False with a message when it cannot be made.
  bool Create(std::string* error);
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

// Judges what the driver left in `dir` against `reports` (in report order,
// then files no report named) and moves what is accepted into `dest_dir`
// (a host directory). Afterwards `dir` holds nothing.
std::vector<ReceivedLine> TakeReceivedFiles(const std::string& dir, const std::vector<DriverFileReport>& reports,
                                            const std::string& dest_dir);

// Removes `path` and, when it is a directory, everything below it; links
// are removed, never followed. False when something stayed.
bool RemoveTree(const std::string& path);

}  // namespace qelmo

#endif  // QELMO_XFER_BATCH_RECEIVE_H_
