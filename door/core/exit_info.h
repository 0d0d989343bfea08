// EXITINFO.BBS, the BBS's binary user record, in bbs_path. The door keeps
// record 1 whole as bytes and writes back every byte it read, so fields it
// does not know pass through unchanged. The fields it uses sit at the same
// offsets in both record lengths (1307 for Remote Access, 644 for QuickBBS);
// integers are little-endian signed 16-bit.
//
// Results are run-time error codes (platform/dos_error.h): 0; 53 when the
// file is missing (the door never creates it); 76 for a missing directory or
// unmapped drive; 62 when the file is shorter than one record; 5 for a
// record length too short to hold the fields; else the code of the failed
// host call. Writes replace the file atomically under the directory lock, so
// no crash leaves a half-written record and no other node's change is lost.
#ifndef QELMO_DOOR_CORE_EXIT_INFO_H_
#define QELMO_DOOR_CORE_EXIT_INFO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qelmo {

constexpr int kExitInfoLengthRemoteAccess = 1307;
constexpr int kExitInfoLengthQuickBbs = 644;

struct ExitInfoRecord {
  std::string bytes;  // record 1, exactly the record length
};

// The 16-bit fields, named by their offsets.
enum class ExitField16 : int {
  kBaud = 0,                  // 0 for a local session
  kUploads = 377,
  kDownloads = 379,
  kUploadK = 381,
  kDownloadK = 383,
  kKToday = 385,
  kTimeLimit = 435,           // minutes
  kDailyDownloadLimit = 451,  // K per day
};
constexpr int kExitLastCallDateOffset = 352;  // 8 characters, mm-dd-yy
constexpr int kExitLastCallDateLength = 8;
constexpr int kExitAttributeOffset = 360;     // bit 5: transfer hours do not apply
constexpr int kExitFlagsOffset = 361;         // four bytes, sets A B C D
// The shortest record that holds every field above.
constexpr int kExitInfoMinimumLength = 453;

// Accessors. A record shorter than kExitInfoMinimumLength reads 0 / blanks
// and ignores writes instead of running past its end.
int16_t GetExitField(const ExitInfoRecord& record, ExitField16 field);
void SetExitField(ExitInfoRecord& record, ExitField16 field, int16_t value);
std::string GetLastCallDate(const ExitInfoRecord& record);
// Writes the first 8 characters of `date`, blank-padded when shorter.
void SetLastCallDate(ExitInfoRecord& record, std::string_view date);
uint8_t GetAttribute(const ExitInfoRecord& record);
void SetAttribute(ExitInfoRecord& record, uint8_t value);
// set_index 0..3 for A..D; bit k-1 set means the caller holds flag k.
uint8_t GetFlagByte(const ExitInfoRecord& record, int set_index);
void SetFlagByte(ExitInfoRecord& record, int set_index, uint8_t value);
// "--------" with "X" at character k for each flag k held in the set.
std::string FlagString(const ExitInfoRecord& record, int set_index);

// Reads record 1 of bbs_path_dos + "exitinfo.bbs" (name matched without
// regard to case). The file may be longer than one record.
int ReadExitInfo(const std::string& bbs_path_dos, int record_length, ExitInfoRecord* record);

// Writes `record` as record 1; a longer file keeps the bytes after it. A
// file that is missing or shorter than the record is left alone (53, 62).
int WriteExitInfo(const std::string& bbs_path_dos, const ExitInfoRecord& record);

// Read, `edit`, write, holding the lock across all three so a counter raised
// by another node in between is not lost. `result` (may be null) receives the
// record as written.
int UpdateExitInfo(const std::string& bbs_path_dos, int record_length,
                   const std::function<void(ExitInfoRecord&)>& edit, ExitInfoRecord* result);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_EXIT_INFO_H_
