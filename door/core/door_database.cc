/*
 * Chooses a DOS path from the variable's value or the configuration, maps it to a host path and
 * opens the database there. Only OpenDoorDatabase reads the environment; DoorDatabasePath takes
 * the value as an argument, so it can be run on any value. A path that cannot be mapped returns
 * its error before an open is tried.
 */
#include "door/core/door_database.h"

#include <stdlib.h>

#include "platform/dos_path.h"
#include "platform/signals.h"

namespace qelmo {

Result<std::string> DoorDatabasePath(const DoorConfig& config, const char* variable_value) {
  const bool from_variable = variable_value != nullptr && variable_value[0] != '\0';
  // The two parts are joined without a separator, so bbs_path must end in one: "C:\bbs\" gives
  // "C:\bbs\qelmo.db".
  const std::string dos_path = from_variable ? std::string(variable_value) : config.bbs_path + kDatabaseFileName;
  std::string host_path;
  if (!ResolveDosPath(dos_path, &host_path).ok()) {
    const std::string fix = dos_path.size() >= 2 && dos_path[1] == ':'
                                ? " (is QELMO_DRIVE_" + std::string(1, dos_path[0]) + " set, and does the directory exist?)"
                                : " (does the directory exist?)";
    if (from_variable) {
      return Status::DosError(kDosPathNotFound,
                              std::string(kDatabaseVariable) + "=" + dos_path + ": cannot reach the database" + fix);
    }
    return Status::DosError(kDosPathNotFound, "the database " + dos_path + " in the BBS path cannot be reached" + fix +
                                                  "; or set " + kDatabaseVariable + " to its path");
  }
  return host_path;
}

Result<SqliteDb> OpenDoorDatabase(const DoorConfig& config, DatabaseDurability durability,
                                  std::span<const SchemaModule> modules) {
  Result<std::string> path = DoorDatabasePath(config, getenv(kDatabaseVariable));
  if (!path.ok()) return path.status();
  DatabaseOptions options;
  options.durability = durability;
  options.give_up = [] { return HangupSignalled(); };
  return OpenDatabase(*path, options, modules);
}

}  // namespace qelmo
