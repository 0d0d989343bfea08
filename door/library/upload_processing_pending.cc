// Stand-in until upload processing lands: a received file is left where the
// driver put it and nothing is accounted. Delete this file when
// upload_processing.cc arrives.
#include "door/library/upload_processing.h"

namespace qelmo {

void ProcessUpload(Door&) {}

}  // namespace qelmo
