// Where an upload is. A file the driver stored is dealt with only as a
// plain name in the upload directory: the directory it names, resolved
// with its links, must be the upload directory's, and the name a regular
// file there (never followed through a link). The file is found once, by
// whoever hands it over (the transfer log's upload side, the upload
// request), and its place goes on to the processing.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PLACE_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PLACE_H_

#include <optional>
#include <string>

#include "common/status.h"

namespace qelmo {

// The upload directory's real host path and the name the file has there.
struct UploadPlace {
  std::string dir;   // host, no trailing "/"
  std::string name;  // as on disk
  std::string Path() const { return dir + "/" + name; }
  std::string PathOf(const std::string& other) const { return dir + "/" + other; }
};

// The real path of a host path (links and ".." resolved); "" when there is
// none.
std::string RealHostPath(const std::string& host_path);

// RealHostPath for a directory: "" also when the path names something else.
std::string RealHostDirectory(const std::string& host_path);

// The node's directory (the door's current directory); "" when it cannot be
// read, and then nothing of the door's is written or run for an upload.
std::string NodeDirectory();

// True for a regular file at `host_path` itself, not through a link.
bool IsRegularNoFollow(const std::string& host_path);

// The place of `dos_path` when its directory is the upload directory
// `upload_path`; the name is not looked at. An error saying why otherwise:
// "the upload directory cannot be found", "the upload directory or the
// file's directory cannot be found", "it is not in the upload directory".
Result<UploadPlace> UploadDirectoryPlace(const std::string& upload_path, const std::string& dos_path);

// UploadDirectoryPlace, and the name a regular file there; else "no regular
// file of that name is in the upload directory".
Result<UploadPlace> LocateUpload(const std::string& upload_path, const std::string& dos_path);

// The one entry of the place's name in any case in its directory, when
// there is exactly one and it is a regular file; nullopt otherwise. Only
// then is it the very file that came, never an older twin of it (CLEAN.TXT
// for a new clean.txt): a driver may log a name upper-cased, and the
// transfer adapter stores a batch under names no other entry has in any
// case.
std::optional<UploadPlace> OnlySpellingOf(const UploadPlace& place);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_PLACE_H_
