// Taking an upload's description from the archive itself: once the file
// has passed its check, the door runs `Zzap.exe FILE /D:OUT` (checkers/
// archive_description.h), which writes the archive's FILE_ID.DIZ (else
// DESC.SDI, else FILE_ID.ANS) to OUT, "desc.qx" in the node's working
// directory (never the upload directory); the door reads it, removes it and
// makes its lines (description_text.h). A file without one, or whose one
// holds no text, is described by the caller as before.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DESCRIPTION_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DESCRIPTION_H_

#include <string>
#include <vector>

namespace qelmo {

inline constexpr char kDescriptionFileName[] = "desc.qx";

// The line that asks the checker for the description of the upload at the
// host path `upload_host_path` into `out_host_path`; "" when the paths
// cannot stand on a command line.
std::string DescriptionCommandLine(const std::string& upload_host_path, const std::string& out_host_path);

// The lines of the description file the checker wrote at `host_path`, which
// is removed; none when it is missing, not a regular file (a link is never
// followed), over kMaxDescriptionFileBytes, or holds no text.
std::vector<std::string> TakeDescriptionFile(const std::string& host_path);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DESCRIPTION_H_
