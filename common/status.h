// The one result type of the readers, the helpers and the platform layer
// (only the thin wrappers of single system calls keep errno, as POSIX does).
//
// Status: ok, the end of the data (a normal stop between records, for the
// readers), or an error with a reason the caller may log or show. An error
// may carry the DOS code it stands for and the 1-based line (configuration
// file) or record (tables) at fault, 0 when unknown. Result<T> is a T or
// the Status that says why there is none. Neither throws; DoorError stays
// the door's way to end a session.
#ifndef QELMO_COMMON_STATUS_H_
#define QELMO_COMMON_STATUS_H_

#include <cassert>
#include <optional>
#include <string>
#include <utility>

#include "common/dos_code.h"

namespace qelmo {

class Status {
 public:
  Status() = default;  // ok

  static Status Ok() { return Status(); }
  static Status EndOfData() { return Status(Code::kEndOfData, "end of data", kDosOk, 0); }
  static Status Error(std::string reason, int line = 0) {
    return Status(Code::kError, std::move(reason), kDosGeneralFailure, line);
  }
  // An error standing for DOS code `code` (kDosOk, which is no error, is
  // taken as a general failure).
  static Status DosError(DosCode code, std::string reason) {
    return Status(Code::kError, std::move(reason), code == kDosOk ? kDosGeneralFailure : code, 0);
  }

  bool ok() const { return code_ == Code::kOk; }
  bool end_of_data() const { return code_ == Code::kEndOfData; }
  bool error() const { return code_ == Code::kError; }

  // "" when ok.
  const std::string& reason() const { return reason_; }
  int line() const { return line_; }
  // kDosOk when ok or at the end of data; kDosGeneralFailure for an error
  // made without a code.
  DosCode dos_code() const { return dos_code_; }

  // The same status, naming line or record `line`.
  Status AtLine(int line) const {
    Status copy = *this;
    copy.line_ = line;
    return copy;
  }

  // "ok", else the reason with " (line N)" when a line is known: for test
  // failures and logs that want one text.
  std::string ToString() const;

 private:
  enum class Code { kOk, kEndOfData, kError };
  Status(Code code, std::string reason, DosCode dos_code, int line)
      : code_(code), reason_(std::move(reason)), dos_code_(dos_code), line_(line) {}

  Code code_ = Code::kOk;
  std::string reason_;
  DosCode dos_code_ = kDosOk;
  int line_ = 0;
};

// A value, or the Status that says why there is none (never an ok one).
// std::expected would do, but it needs C++23 and the project builds as C++20.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as in a return
  Result(Status status) : status_(std::move(status)) { assert(!status_.ok()); }  // NOLINT: likewise

  bool ok() const { return value_.has_value(); }
  // Ok when there is a value.
  const Status& status() const { return status_; }

  // Only when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace qelmo

#endif  // QELMO_COMMON_STATUS_H_
