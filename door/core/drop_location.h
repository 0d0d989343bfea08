// Where the host's files for this call are: the drop file the door reads
// and writes back (one file, one place), and the user record beside it.
//
// The drop file is the one named by QELMO_DROP_FILE or "--drop-file PATH"
// (a host path, or a DOS path; the argument wins), in the format its name
// says (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, LOCAL.DEF in any case) or else
// its contents. Named nowhere, it is DORINFO<node>.DEF in bbs_path, else
// LOCAL.DEF there (node_number as configured).
//
// The user record: EXITINFO.BBS in bbs_path for the DORINFO found there
// (the classic set-up: it must be there); beside a named DORINFO when the
// host wrote one (Synchronet does), else none; never with a DOOR32.SYS or a
// DOOR.SYS, which carry the caller's figures themselves.
#ifndef QELMO_DOOR_CORE_DROP_LOCATION_H_
#define QELMO_DOOR_CORE_DROP_LOCATION_H_

#include <string>
#include <string_view>

#include "common/door_config.h"
#include "common/status.h"
#include "door/drop_files/drop_file.h"

namespace qelmo {

struct DropLocation {
  std::string name;       // as messages name it: the DOS path, or the path as named
  std::string host_path;  // "" until located: DORINFO<node>.DEF in bbs_path
  DropFormat format = DropFormat::kDorinfo;
  bool named = false;     // QELMO_DROP_FILE or --drop-file
  // EXITINFO.BBS as a DOS or host path; "" when the host gave none.
  std::string user_record_path;
  bool user_record_required = false;  // missing is a start-up error
};

// The drop file as above; `named` is "" when neither the variable nor the
// argument names one. Fails with the DOS code 2 (3 for a directory or
// drive that is not there) and a reason naming the host path looked at and
// the system's words ("C:\BBS\DORINFO1.DEF: /srv/bbs/BBS/DORINFO1.DEF: No
// such file or directory").
Result<DropLocation> LocateDropFile(const DoorConfig& config, std::string_view named);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DROP_LOCATION_H_
