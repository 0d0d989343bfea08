// The rules of an upload request that stand apart from its screens: the
// names a caller types, the duplicate check, the time judgement of an "O"
// protocol and the time credit.
//
// A typed name must be one the upload directory keeps as it is
// (StoredNameProblem, upload_names.h), so the duplicate check, the driver's
// command line and the file that arrives all see the same name, and a name
// too long once its extension is added is refused before the transfer
// instead of renamed after it.
#ifndef QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_RULES_H_
#define QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_RULES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/area_table.h"

namespace qelmo {

// The most names asked for, however high a protocol's batch_limit: a batch
// protocol takes whatever the caller sends, so the names only serve the
// duplicate check.
inline constexpr int kMaxUploadNames = 20;

// How many names to ask for: batch_limit, 1 to kMaxUploadNames.
int UploadNameSlots(int batch_limit);

// The typed text upper-cased, with "." + archive_extension appended when it
// holds no dot.
std::string UploadNameWithExtension(std::string_view typed, std::string_view archive_extension);

// Why a typed name (as UploadNameWithExtension made it) cannot be uploaded;
// "" when it can.
std::string TypedUploadNameProblem(std::string_view name, std::string_view config_file_name);

// True when `name` is a file in the directory of any area (every area, the
// caller's access not considered), or the first 12 characters of a line of
// "file.lst" in the current directory, trimmed and upper-cased, equal it
// upper-cased. A missing file.lst is no error; one that cannot be read
// throws DoorError.
bool UploadNameExists(const AreaTable& areas, std::string_view name);

// The same check for a file that has arrived: the received file itself
// (`received_host_path`, found again in an area that is the upload
// directory) does not count, any other file of the name in any case does.
bool ReceivedNameExists(const AreaTable& areas, std::string_view name, const std::string& received_host_path);

// Minutes the run took by the session clock (never below 0).
int32_t UploadMinutesSpent(int32_t minutes_before, int32_t minutes_after);

// minutes_spent * upload_credit_multiplier.
int32_t UploadTimeCredit(int32_t minutes_spent, int multiplier);

// What an "O" protocol must at least have taken for `total_bytes`:
// ((total / (baud / 12)) / 60) * efficiency, the divisions in whole numbers;
// exactly 0 counts as 1. A rate below 12 counts as 1 byte a second.
double ExpectedUploadMinutes(int64_t total_bytes, int32_t baud_rate, float efficiency);

// The minutes left after a good upload's credit: `minutes_left_now` +
// `time_credit`, held to what 32 bits hold.
int32_t CreditedMinutes(int32_t minutes_left_now, int32_t time_credit);

}  // namespace qelmo

#endif  // QELMO_DOOR_LIBRARY_UPLOADS_UPLOAD_RULES_H_
