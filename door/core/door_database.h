// Where the door's own database lives: one SQLite file (platform/
// sqlite_db.h) that every node of the board opens, for what the door must
// remember itself (the caller ledger's counts, caller_ledger.h; the
// content hashes of the board's files; whatever other module keeps tables
// there).
//
// The file is the value of QELMO_DATABASE when that is set and not empty (a
// DOS path through the drive map, or a host path), else "qelmo.db" in the
// BBS path (line 1 of the configuration). Every node must reach the same
// file: where the nodes' configurations name different BBS paths, each
// node's environment sets QELMO_DATABASE to one path. The file and its
// "-wal" and "-shm" companions need a local file system (SQLite's WAL locks
// use shared memory) and a directory every node's user may write.
//
// A database that cannot be opened (an unmapped drive, no permission, a
// damaged or newer file) is always an error for the caller to act on,
// never an empty index or ledger: the content index cannot tell "no copy
// on the board" when it cannot look, nor the ledger "nothing downloaded
// yet".
#ifndef QELMO_DOOR_CORE_DOOR_DATABASE_H_
#define QELMO_DOOR_CORE_DOOR_DATABASE_H_

#include <span>
#include <string>

#include "common/door_config.h"
#include "common/status.h"
#include "platform/sqlite_db.h"

namespace qelmo {

inline constexpr char kDatabaseVariable[] = "QELMO_DATABASE";
inline constexpr char kDatabaseFileName[] = "qelmo.db";

// The host path of the database for `config`, given the value of
// QELMO_DATABASE (null when unset). An error names the setting at fault
// and how to mend it.
Result<std::string> DoorDatabasePath(const DoorConfig& config, const char* variable_value);

// The door's database for `config` and this process's QELMO_DATABASE,
// opened with `modules`; a wait for another node's lock ends early on a
// hang-up signal. The error's reason names the file or setting at fault.
Result<SqliteDb> OpenDoorDatabase(const DoorConfig& config, DatabaseDurability durability,
                                  std::span<const SchemaModule> modules);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_DOOR_DATABASE_H_
