// What the caller is told and asked while his uploads are processed
// (upload_processing.h), in the door's colours. It speaks through the
// upload's batch (transfer_batch.h): once the session has ended nothing more
// is said, and each question takes its fixed answer (a public upload, no
// description).
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DIALOGUE_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DIALOGUE_H_

#include <string>
#include <vector>

#include "door/core/colour_set.h"
#include "door/library/transfer/transfer_batch.h"

namespace qelmo {

struct Console;

class UploadDialogue {
 public:
  UploadDialogue(Console& c, const ColourSet& k, const std::string& crlf, TransferBatch& batch)
      : c_(c), k_(k), crlf_(crlf), batch_(batch) {}

  // "File Not Recieved...", then Enter.
  void NotReceived();
  // The blank line that ends each file's part.
  void FileDone();
  // The name the file could not be listed under was changed to `safe`.
  void StoredAs(const std::string& safe);
  // The check of `name` starts.
  void CheckStarts(const std::string& name);
  // `name` could not be checked or compared: held for the sysop; Enter.
  void HeldForSysop(const std::string& name);
  // The check's verdicts, each for `name` (the clean one names none); the
  // first two wait for Enter.
  void VirusFound(const std::string& name);
  void DamagedArchive(const std::string& name);
  void NoVirus();
  // `name` holds what the board has already, as `shown` ("AREA/NAME", or ""
  // when the caller may not list that area); Enter.
  void AlreadyOnBoard(const std::string& name, const std::string& shown);
  // Whether the caller wants the upload private; false once he is gone.
  bool WantsPrivate();
  // The archive's own description of `name`, shown as it is listed.
  void ArchiveDescription(const std::string& name, const std::vector<std::string>& lines);
  // The caller's description of `name`, asked until he gives one (control
  // bytes dropped, blanks trimmed); "" once he is gone.
  std::string Description(const std::string& name);
  // The list has an entry of that name already.
  void ListedAlready();
  // `name` could not be listed.
  void NotListed(const std::string& name);

 private:
  Console& c_;
  const ColourSet& k_;
  const std::string& crlf_;
  TransferBatch& batch_;
};

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DIALOGUE_H_
