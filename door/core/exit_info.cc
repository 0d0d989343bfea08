// EXITINFO.BBS: see exit_info.h.
#include "door/core/exit_info.h"

#include <algorithm>
#include <cstdint>

#include "common/coding.h"
#include "door/console/door_exit.h"
#include "door/core/door_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr const char* kExitInfoName = "exitinfo.bbs";

// True when bytes offset to offset + width - 1 all lie in the record. The 16-bit field at 451
// needs 451 + 2 = 453 bytes, so 453 is just enough and 452 is too short.
bool Holds(const ExitInfoRecord& record, int offset, int width) {
  return offset >= 0 && static_cast<std::size_t>(offset) + width <= record.bytes.size();
}

// Reads the whole file; `old_contents` keeps everything for a later rewrite.
RunTimeCode ReadFileOf(const std::string& host_path, std::string* old_contents) {
  bool exists = false;
  if (const Status read = ReadWholeFile(host_path, old_contents, &exists, kSmallFileLimit); !read.ok()) {
    return RunTimeCodeOf(read);
  }
  // A missing file can come back from ReadWholeFile with an ok status, so it is told apart by
  // `exists` and turned into code 53 here.
  if (!exists) return kErrFileNotFound;
  return kErrNone;
}

RunTimeCode ReadRecord(const std::string& host_path, int record_length, ExitInfoRecord* record,
                       std::string* old_contents) {
  // Checked before the disk is touched, so a bad length gives code 5 whether or not the file
  // exists.
  if (record_length < kExitInfoMinimumLength) return kErrIllegalFunctionCall;
  RunTimeCode rc = ReadFileOf(host_path, old_contents);
  if (rc != kErrNone) return rc;
  // For a length of 1307, a file of 1306 bytes fails here with `record` untouched; a longer one
  // passes, and its extra bytes stay in old_contents alone.
  if (old_contents->size() < static_cast<std::size_t>(record_length)) return kErrInputPastEnd;
  record->bytes = old_contents->substr(0, record_length);
  return kErrNone;
}

}  // namespace

int32_t GetExitCreditK(const ExitInfoRecord& record) {
  if (!Holds(record, kExitCreditOffset, 4)) return 0;
  // Whole K, with the remainder dropped: 2047 bytes of credit read as 1.
  return static_cast<int32_t>(DecodeFixed32(record.bytes.data() + kExitCreditOffset) / 1024);
}

int16_t GetExitField(const ExitInfoRecord& record, ExitField16 field) {
  // The enumerator's value is itself the byte offset, so a new field needs no other table.
  int offset = static_cast<int>(field);
  if (!Holds(record, offset, 2)) return 0;
  return DecodeFixedInt16(record.bytes.data() + offset);
}

void SetExitField(ExitInfoRecord& record, ExitField16 field, int16_t value) {
  int offset = static_cast<int>(field);
  if (!Holds(record, offset, 2)) return;
  EncodeFixedInt16(record.bytes.data() + offset, value);
}

std::string GetLastCallDate(const ExitInfoRecord& record) {
  if (!Holds(record, kExitLastCallDateOffset, kExitLastCallDateLength))
    return std::string(kExitLastCallDateLength, ' ');
  return record.bytes.substr(kExitLastCallDateOffset, kExitLastCallDateLength);
}

void SetLastCallDate(ExitInfoRecord& record, std::string_view date) {
  if (!Holds(record, kExitLastCallDateOffset, kExitLastCallDateLength)) return;
  std::string text(date.substr(0, kExitLastCallDateLength));
  // Cut to 8 and padded to 8, the text replaces exactly as many bytes as it brings, so the
  // record's length and the offsets after it hold: "1-1-1" is stored as "1-1-1" and three blanks.
  text.resize(kExitLastCallDateLength, ' ');
  record.bytes.replace(kExitLastCallDateOffset, kExitLastCallDateLength, text);
}

uint8_t GetAttribute(const ExitInfoRecord& record) {
  if (!Holds(record, kExitAttributeOffset, 1)) return 0;
  return static_cast<uint8_t>(record.bytes[kExitAttributeOffset]);
}

void SetAttribute(ExitInfoRecord& record, uint8_t value) {
  if (!Holds(record, kExitAttributeOffset, 1)) return;
  record.bytes[kExitAttributeOffset] = static_cast<char>(value);
}

uint8_t GetFlagByte(const ExitInfoRecord& record, int set_index) {
  // The index is checked apart from Holds because index 4 would still lie inside a full record, at
  // byte 365, which is not a flag byte.
  if (set_index < 0 || set_index > 3 || !Holds(record, kExitFlagsOffset + set_index, 1)) return 0;
  return static_cast<uint8_t>(record.bytes[kExitFlagsOffset + set_index]);
}

void SetFlagByte(ExitInfoRecord& record, int set_index, uint8_t value) {
  if (set_index < 0 || set_index > 3 || !Holds(record, kExitFlagsOffset + set_index, 1)) return;
  record.bytes[kExitFlagsOffset + set_index] = static_cast<char>(value);
}

std::string FlagString(const ExitInfoRecord& record, int set_index) {
  std::string flags(8, '-');
  uint8_t byte = GetFlagByte(record, set_index);
  for (int bit = 0; bit < 8; ++bit) {
    // The lowest bit is the leftmost character, so 0x05 gives "X-X-----". A bad set_index reads as
    // 0 and gives eight dashes.
    if (byte & (1u << bit)) flags[bit] = 'X';
  }
  return flags;
}

int16_t SaturateInt16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

void AddToExitField(ExitInfoRecord& record, ExitField16 field, int64_t delta) {
  // delta is clamped first so that the sum itself cannot overflow.
  const int64_t step = std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX);
  // Clamping the step loses nothing: a step beyond 32 bits saturates from any 16-bit start. 100
  // with -40000 sums to -39900 and is stored as -32768. On a record too short for the field, both
  // the read and the write do nothing.
  SetExitField(record, field, SaturateInt16(int64_t{GetExitField(record, field)} + step));
}

RunTimeCode ReadExitInfo(const std::string& bbs_path_dos, int record_length, ExitInfoRecord* record) {
  // The name is appended directly, so bbs_path_dos must end in a separator.
  return ReadExitInfoAt(bbs_path_dos + kExitInfoName, record_length, record);
}

RunTimeCode ReadExitInfoAt(const std::string& path, int record_length, ExitInfoRecord* record, size_t* file_length) {
  std::string host_path;
  RunTimeCode rc = RunTimeCodeOf(ResolveDosPath(path, &host_path));
  if (rc != kErrNone) return rc;
  // Locked: the record is rewritten in place.
  SharedFileLock lock(host_path);
  if (!lock.status().ok()) return RunTimeCodeOf(lock.status());
  std::string contents;
  // Read into a local first, so that a failure leaves the caller's record as it was.
  ExitInfoRecord read;
  rc = ReadRecord(host_path, record_length, &read, &contents);
  // Set before rc is tested, so a file that is too short still reports its length. A path that
  // does not resolve or a failed lock returns earlier and leaves *file_length alone.
  if (file_length != nullptr) *file_length = contents.size();
  if (rc != kErrNone) return rc;
  *record = std::move(read);
  return kErrNone;
}

void EditUserRecord(UserRecord& user, const std::function<void(ExitInfoRecord&)>& edit) {
  if (!user.present()) return;
  const std::string& dos_name = user.path;
  const std::string not_written = dos_name + " not written";
  auto fail = [&](RunTimeCode code) { throw DoorError(code, not_written); };
  std::string host_path;
  ThrowIfFailed(ResolveDosPath(dos_name, &host_path), not_written);
  // The work is done on this local copy; an exception before the assignment to user.record,
  // including one thrown by `edit`, leaves the session's copy unchanged and releases the lock.
  ExitInfoRecord record;
  {
    SharedFileLock lock(host_path);
    ThrowIfFailed(lock.status(), not_written);
    std::string contents;
    // Read from the file under the lock, not taken from user.record, so changes made by another
    // process since the last read are kept.
    if (RunTimeCode rc = ReadRecord(host_path, user.length, &record, &contents); rc != kErrNone) fail(rc);
    edit(record);
    // An edit that changed the length would shift the bytes after record 1.
    if (record.bytes.size() != static_cast<std::size_t>(user.length)) fail(kErrIllegalFunctionCall);
    const Status first = OverwriteSharedRecord(host_path, record.bytes);
    if (!first.ok()) {
      // The same bytes once more, still under the lock: a write that went in
      // but could not be synced is not applied twice, and one that failed
      // goes in now if the disk lets it.
      if (!OverwriteSharedRecord(host_path, record.bytes).ok()) throw DoorErrorOf(first, not_written);
    }
    // Reached when either write succeeded, and placed before the throw below so that the session's
    // copy matches the file even when the first failure is reported.
    user.record = std::move(record);
    if (!first.ok()) throw DoorErrorOf(first, dos_name + " written on the second try");
  }
}

void WriteExitInfo(UserRecord& user, const std::string& today_date) {
  EditUserRecord(user, [&](ExitInfoRecord& record) {
    // With an empty date the edit changes nothing, but the record is still read again, written
    // back and copied to user.record.
    if (!today_date.empty()) SetLastCallDate(record, today_date);
  });
}

}  // namespace qelmo
