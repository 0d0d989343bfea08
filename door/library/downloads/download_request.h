// The download command (D at the menu and in a listing): the transfer
// hours, the protocol, the files (the tag list, or names the caller types,
// plain or with wildcards, looked up in every listed area including the
// tape directory), the checks of each file in order (free file, access,
// ratio, time, daily allowance), the list files "dl.lst" / "DL.LST" in
// bbs_path, the run, and the offer of the tagged files that remain.
//
// A typed name is a plain file name: a name with a drive, a directory part
// or ".." is not found ("End Of File Search....") and nothing outside the
// areas is looked at. The door's own files and quarantined files
// (offered_files.h) are never found or offered, and never restored from tape.
#ifndef QELMO_DOOR_LIBRARY_DOWNLOADS_DOWNLOAD_REQUEST_H_
#define QELMO_DOOR_LIBRARY_DOWNLOADS_DOWNLOAD_REQUEST_H_

#include "door/core/navigation.h"
#include "door/library/transfer/transfer_log_reader.h"

namespace qelmo {

struct Door;

// `sides` takes the files of a transfer log, of either direction.
Next DownloadRequest(Door& d, const TransferSides& sides);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_DOWNLOADS_DOWNLOAD_REQUEST_H_
