// An upload that has passed its check compared with the board by content:
// its SHA-256 against every file the content index knows
// (catalogue/content_index.h) in the areas of the area table (whatever the
// caller's access) and in the upload directory, so a renamed copy of a
// listed file, or a second copy in one batch, is found. The index lives in
// the door's database (door/core/door_database.h), shared by every node and
// read afresh for each upload; qelmo-index builds it for a whole board.
//
// The upload is recorded in the index (one step with the comparison, so
// two nodes taking the same contents at once cannot both pass) unless a
// copy is found. A copy is shown to the caller by its area's name only when
// the area is one the caller may list ("Utilities/PKZ204G.ZIP"); otherwise
// the caller learns only that the contents are on the board. The sysop's
// log gets its DOS path.
//
// When the database cannot be opened or read the upload is not compared:
// the caller's code must then hold it back, never pass it.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DUPLICATES_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DUPLICATES_H_

#include <string>

#include "common/area_table.h"
#include "common/door_config.h"
#include "common/status.h"
#include "platform/sqlite_db.h"

namespace qelmo {

// The door's database for `config` with the content index's tables.
Result<SqliteDb> OpenUploadDatabase(const DoorConfig& config);

enum class BoardMatch { kNew, kCopy, kNotCompared };

struct BoardComparison {
  BoardMatch match = BoardMatch::kNotCompared;
  std::string shown;      // kCopy: "AREA/NAME" when the caller may list that area, else ""
  std::string copy_path;  // kCopy: the copy's DOS path, for the sysop
  std::string reason;     // kNotCompared: why
};

// Compares the upload `name` (a plain name, as it stands in the upload
// directory `upload_path`) with the board of `areas` and, when it is new,
// records it.
BoardComparison CompareWithBoard(SqliteDb& db, const std::string& upload_path, const AreaTable& areas,
                                 const std::string& name);

// The upload `name` has left the upload directory (moved to the private
// directory): its row goes.
Status ForgetUpload(SqliteDb& db, const std::string& upload_path, const std::string& name);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_DUPLICATES_H_
