/*
 * Sorts the files named in a transfer log into those taken as uploads, which go on to
 * ProcessUpload, and those dropped with a message. AcceptReceivedFile settles the file's place
 * first, then its one spelling, and only then looks for a duplicate, because that last step may
 * delete the file.
 */
#include "door/library/uploads/received_files.h"

#include <unistd.h>

#include <string>

#include "common/text_util.h"
#include "door/console/console_output.h"
#include "door/console/local_screen.h"
#include "door/core/door.h"
#include "door/library/uploads/upload_names.h"
#include "door/library/uploads/upload_place.h"
#include "door/library/uploads/upload_processing.h"
#include "door/library/uploads/upload_rules.h"

namespace qelmo {
namespace {

// A received file whose name is already in an area (another file than this
// one) or in "file.lst": removed, and the caller told, as for a typed name.
bool RefusedAsDuplicate(Door& d, const std::string& host_path) {
  // The full path goes along with the bare name so that the lookup can tell this very file from
  // another of the same name.
  const std::string name = PlainUploadName(host_path);
  if (!ReceivedNameExists(d.library.areas, name, host_path)) return false;
  unlink(host_path.c_str());
  ShowLocal(d.console, "Upload refused and removed: " + name + " is in a file area or file.lst already\r\n");
  NewLines(d.console, 1);
  Print(d.console, d.session.colours.bright_white + name + d.session.colours.bright_red +
                       ": File already Exists! Thanks anyway...");
  NewLines(d.console, 1);
  return true;
}

}  // namespace

std::optional<ReceivedFile> AcceptReceivedFile(Door& d, const LoggedFile& file) {
  ReceivedFile received{file.path, file.size_text, std::nullopt};
  const Result<UploadPlace> in_upload = UploadDirectoryPlace(d.config.upload_path, file.path);
  if (!in_upload.ok()) return received;  // elsewhere: the processing refuses it
  const std::optional<UploadPlace> place = OnlySpellingOf(*in_upload);
  if (!place) {
    ShowLocal(d.console, "Upload not processed: no one file " + PlainUploadName(file.name) +
                             " in the upload directory, in any case\r\n");
    return std::nullopt;
  }
  // The path comes from the directory entry found above, not from the log's spelling, so the
  // unlink hits the file that was checked.
  if (RefusedAsDuplicate(d, place->Path())) return std::nullopt;
  received.place = place;
  return received;
}

LoggedFileHandler UploadSide() {
  LoggedFileHandler side;
  side.take = [](Door& d, TransferBatch& batch, const ChosenProtocol& protocol, const LoggedFile& file) {
    const std::optional<ReceivedFile> received = AcceptReceivedFile(d, file);
    if (received) ProcessUpload(d, batch, protocol, *received);
    // True means the file was taken; how ProcessUpload fared with it is not told here.
    return received.has_value();
  };
  side.raises = kUploadBatchRaises;
  return side;
}

}  // namespace qelmo
