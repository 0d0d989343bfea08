// EXITINFO.BBS, the BBS's binary user record in bbs_path (layout and write
// discipline: doc/user-record.md). The door keeps record 1 whole as bytes,
// so fields it does not know pass through unchanged, and changes it only
// through EditUserRecord, so no write of an older copy can undo a change
// made since by this session or anybody else.
//
// Results are run-time error codes (platform/dos_error.h): 0; 53 file
// missing (the door never creates it); 76 directory missing or drive
// unmapped; 62 file shorter than one record; 5 record length too short for
// the fields; else the code of the failed host call.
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
// The record Synchronet writes for a DORINFO door: the QuickBBS 2.90 layout,
// 903 bytes, whose first 644 are the QuickBBS record above. It never fills
// the daily limit (451); the caller's credit in bytes is at 441 (32 bits).
constexpr int kExitInfoLengthSynchronet = 903;
constexpr int kExitCreditOffset = 441;
// The credit at 441 in K (0 for a record too short to hold it).
int32_t GetExitCreditK(const ExitInfoRecord& record);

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

// The same for the record file at `path` (DOS or host, as start-up located
// it); `file_length` (may be null) receives the file's length, also when it
// is too short.
RunTimeCode ReadExitInfoAt(const std::string& path, int record_length, ExitInfoRecord* record,
                           size_t* file_length = nullptr);

// The caller's user record as the session keeps it: where start-up found
// it (drop_location.h), the build's record length, and record 1 as last read
// or written.
struct UserRecord {
  std::string path;  // DOS or host; "" when the host gave none
  int length = kExitInfoLengthRemoteAccess;
  ExitInfoRecord record;  // change it only through EditUserRecord

  bool present() const { return !path.empty(); }
};

// The one way the door changes the user record (nothing at all when the
// host gave none): under the directory lock, re-reads record 1 (`length`
// bytes), lets `edit` change it, writes it back in place and makes
// user.record that record. `edit` runs under the lock, so it must only
// change the record (no other shared file of that directory, no wait for
// the caller). A write that fails is made once more with the same bytes
// under the same lock, so the edit is never applied twice. Throws DoorError
// with the run-time code when the file cannot be read or written ("... not
// written", user.record unchanged), with 5 when `edit` changed the length
// (nothing written), and with the first write's code when only the second
// went in ("... written on the second try": the file and user.record are as
// edited, and the failure still goes to the error handler).
void EditUserRecord(UserRecord& user, const std::function<void(ExitInfoRecord&)>& edit);

// The write at a normal end of the session: EditUserRecord setting
// `today_date` (the session's mm-dd-yy; none when start-up did not get that
// far) as the last call. Counters and the time limit are written by their
// own edits as they change, so this keeps what the file holds for them.
void WriteExitInfo(UserRecord& user, const std::string& today_date);

}  // namespace qelmo

#endif  // QELMO_DOOR_CORE_EXIT_INFO_H_
