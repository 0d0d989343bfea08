// EXITINFO.BBS: see exit_info.h.
#include "door/core/exit_info.h"

#include "common/coding.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace qelmo {
namespace {

constexpr const char* kExitInfoName = "exitinfo.bbs";

bool Holds(const ExitInfoRecord& record, int offset, int width) {
  return offset >= 0 && static_cast<std::size_t>(offset) + width <= record.bytes.size();
}

int ResolveExitInfo(const std::string& bbs_path_dos, std::string* host_path) {
  int rc = ResolveDosPath(bbs_path_dos + kExitInfoName, host_path);
  return rc == 0 ? 0 : RuntimeErrorFromDosError(rc);
}

// Reads the whole file; `old_contents` keeps everything for a later rewrite.
int ReadFileOf(const std::string& host_path, std::string* old_contents) {
  bool exists = false;
  int rc = ReadWholeFile(host_path, old_contents, &exists, kSmallFileLimit);
  if (rc != 0) return RuntimeErrorFromDosError(rc);
  if (!exists) return kErrFileNotFound;
  return 0;
}

int ReadRecord(const std::string& host_path, int record_length, ExitInfoRecord* record,
               std::string* old_contents) {
  if (record_length < kExitInfoMinimumLength) return kErrIllegalFunctionCall;
  int rc = ReadFileOf(host_path, old_contents);
  if (rc != 0) return rc;
  if (old_contents->size() < static_cast<std::size_t>(record_length)) return kErrInputPastEnd;
  record->bytes = old_contents->substr(0, record_length);
  return 0;
}

// The new file: the record as record 1, then whatever followed record 1.
int WriteRecord(const std::string& host_path, const ExitInfoRecord& record,
                const std::string& old_contents) {
  std::string contents = record.bytes;
  if (old_contents.size() > record.bytes.size()) contents += old_contents.substr(record.bytes.size());
  int rc = ReplaceFileContents(host_path, contents);
  return rc == 0 ? 0 : RuntimeErrorFromDosError(rc);
}

}  // namespace

int16_t GetExitField(const ExitInfoRecord& record, ExitField16 field) {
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
    if (byte & (1u << bit)) flags[bit] = 'X';
  }
  return flags;
}

int ReadExitInfo(const std::string& bbs_path_dos, int record_length, ExitInfoRecord* record) {
  std::string host_path;
  int rc = ResolveExitInfo(bbs_path_dos, &host_path);
  if (rc != 0) return rc;
  // No lock: the file is only ever replaced whole, so a reader sees either
  // the old or the new record.
  std::string contents;
  ExitInfoRecord read;
  rc = ReadRecord(host_path, record_length, &read, &contents);
  if (rc != 0) return rc;
  *record = std::move(read);
  return 0;
}

int WriteExitInfo(const std::string& bbs_path_dos, const ExitInfoRecord& record) {
  if (record.bytes.size() < static_cast<std::size_t>(kExitInfoMinimumLength)) return kErrIllegalFunctionCall;
  std::string host_path;
  int rc = ResolveExitInfo(bbs_path_dos, &host_path);
  if (rc != 0) return rc;
  SharedFileLock lock(host_path);
  if (lock.error() != 0) return RuntimeErrorFromDosError(lock.error());
  std::string old_contents;
  rc = ReadFileOf(host_path, &old_contents);  // the door never creates the file
  if (rc != 0) return rc;
  if (old_contents.size() < record.bytes.size()) return kErrInputPastEnd;
  return WriteRecord(host_path, record, old_contents);
}

int UpdateExitInfo(const std::string& bbs_path_dos, int record_length,
                   const std::function<void(ExitInfoRecord&)>& edit, ExitInfoRecord* result) {
  std::string host_path;
  int rc = ResolveExitInfo(bbs_path_dos, &host_path);
  if (rc != 0) return rc;
  SharedFileLock lock(host_path);
  if (lock.error() != 0) return RuntimeErrorFromDosError(lock.error());
  std::string old_contents;
  ExitInfoRecord record;
  rc = ReadRecord(host_path, record_length, &record, &old_contents);
  if (rc != 0) return rc;
  edit(record);
  // The record keeps its length; an edit that changed it is refused rather
  // than shifting the bytes after record 1.
  if (record.bytes.size() != static_cast<std::size_t>(record_length)) return kErrIllegalFunctionCall;
  rc = WriteRecord(host_path, record, old_contents);
  if (rc != 0) return rc;
  if (result != nullptr) *result = std::move(record);
  return 0;
}

}  // namespace qelmo
