// EXITINFO.BBS, the BBS's binary user record, in bbs_path. The door keeps
// record 1 whole as bytes and writes back every byte it read, so fields it
// does not know pass through unchanged. The fields it uses sit at the same
// offsets in both record lengths (1307 for Remote Access, 644 for QuickBBS);
// integers are little-endian signed 16-bit.
//
// One source of truth: the file. Door::exit_info is the copy of the record
// as last read or written, and the door changes the record only through
// EditUserRecord, which re-reads it under the directory lock, applies the
// change and writes it back, so no write of an older copy can undo a change
// made since (by this session or by anybody else).
//
// The record is written in place: one positioned write of the whole record
// (less than a page, so a kill cannot cut it), under the directory lock, with
// the bytes after record 1 left alone; no temporary file and no rename, so
// the file keeps its inode, owner, mode and links. Readers take the same
// lock.
//
// Results are run-time error codes (platform/dos_error.h): 0; 53 when the
// file is missing (the door never creates it); 76 for a missing directory or
// unmapped drive; 62 when the file is shorter than one record; 5 for a
// record length too short to hold the fields; else the code of the failed
// host call.
#ifndef QELMO_DOOR_CORE_EXIT_INFO_H_
#define QELMO_DOOR_CORE_EXIT_INFO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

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

// Arithmetic on the 16-bit fields is done in 64 bits and saturates, so a
// counter or a time limit at 32767 stays there instead of turning negative.
int16_t SaturateInt16(int64_t value);
void AddToExitField(ExitInfoRecord& record, ExitField16 field, int64_t delta);

// Reads record 1 of bbs_path_dos + "exitinfo.bbs" (name matched without
// regard to case) under the directory lock. The file may be longer than one
// record.
RunTimeCode ReadExitInfo(const std::string& bbs_path_dos, int record_length, ExitInfoRecord* record);

struct Door;

// The one way the door changes the user record: re-reads record 1 of
// door.config.bbs_path's EXITINFO.BBS (door.exit_info_length bytes) under
// the directory lock, lets `edit` change it, writes it back in place and then
// makes door.exit_info that record. The lock is held while `edit` runs, so an
// edit only changes the record: it must not open other shared files of that
// directory or wait for the caller. Throws DoorError with the run-time code
// when the file cannot be read or written (door.exit_info is then left as it
// was) or when the edit changed the record's length (5, nothing written).
void EditUserRecord(Door& door, const std::function<void(ExitInfoRecord&)>& edit);

// The write at a normal end of the session (return to the BBS, goodbye):
// EditUserRecord with what the session itself keeps in the record, today's
// date as the last call (when start-up got that far). Counters and the time
// limit are changed by their own edits as they change, so this write keeps
// whatever the file holds for them.
void WriteExitInfo(Door& door);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_EXIT_INFO_H_
