// Where a receive driver writes when the door names the file to store: at
// most one file is ever kept, and the final name never holds a partial file
// nor replaces one.
#ifndef QELMO_XFER_RECEIVE_STORE_H_
#define QELMO_XFER_RECEIVE_STORE_H_

#include <string>

#include "common/status.h"
#include "platform/unique_fd.h"

namespace qelmo {

// The driver runs in "in", an empty directory of the adapter's own under
// $TMPDIR (default /tmp), never in the upload directory. The moment the
// first file appears there (inotify) it is moved to "keep" (the driver goes
// on writing it through its descriptor) and "in" is removed: the driver can
// create no further file and refuses each one to the sender, even as root.
// A second file that wins the race stays in "in" and is thrown away with it.
class PrivateReceiveDir {
 public:
  PrivateReceiveDir() = default;
  ~PrivateReceiveDir();
  PrivateReceiveDir(const PrivateReceiveDir&) = delete;
  PrivateReceiveDir& operator=(const PrivateReceiveDir&) = delete;

  // An error with a message when the directories or the watch cannot be
  // made.
  Status Create();

  // "in" opened as a directory, for the driver to start in.
  int in_dir_fd() const { return in_dir_fd_.get(); }
  // inotify descriptor: poll it while the driver runs, then call OnWatch.
  int watch_fd() const { return watch_fd_.get(); }
  void OnWatch();
  // Removes "in" before the driver starts: every file is refused.
  void RefuseAll();

  // The name of the first file the driver created ("" when none), and the
  // host path it is at now.
  const std::string& first_name() const { return first_name_; }
  std::string first_path() const;

 private:
  void TakeFirst(const std::string& name);

  std::string base_;
  std::string in_dir_;
  std::string keep_dir_;
  UniqueFd watch_fd_;
  UniqueFd in_dir_fd_;
  std::string first_name_;
  bool first_moved_ = false;
};

// Gives `from` the name `to`: a hard link when both are on one file system,
// else a copy into an unnamed file in `to`'s directory that is linked in
// whole once written and synced. An error carrying kDosFileExists when `to`
// exists (it is never replaced), else the failure's errno status.
Status PlaceNoClobber(const std::string& from, const std::string& to);

}  // namespace qelmo

#endif  // QELMO_XFER_RECEIVE_STORE_H_
