// The two code spaces the door reports failures in. DosCode is what a
// failed Status of the file helpers carries (2 file not found, 3 path not
// found, 5 access denied, ...); RunTimeCode is carried by DoorError, shown
// by the general error handler and written to "error.qx" (53 file not
// found, 76 path not found, 61 disk full, ...). Distinct types, so that a
// signature says which space it speaks; Number() gives the value that is
// shown and logged. Host errno values are mapped onto them in one place
// only: platform/dos_error.h; the door turns a Status into a DoorError in
// one place only: door/core/door_error.h.
#ifndef QELMO_COMMON_DOS_CODE_H_
#define QELMO_COMMON_DOS_CODE_H_

#include <iosfwd>

namespace qelmo {

enum class DosCode : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosOutOfMemory = 8,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,
  kDosNotReady = 21,
  kDosCrcError = 23,
  kDosSeekError = 25,
  kDosUnknownMedia = 26,
  kDosSectorNotFound = 27,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskFull = 39,  // reported by DOS as "handle disk full"
  kDosFileExists = 80,
};

enum class RunTimeCode : int {
  kErrNone = 0,
  kErrIllegalFunctionCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrOutOfStringSpace = 14,
  kErrBadFileNumber = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrDeviceIo = 57,
  kErrFileAlreadyExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrBadRecordNumber = 63,
  kErrBadFileName = 64,
  kErrTooManyFiles = 67,
  kErrDeviceUnavailable = 68,
  kErrPermissionDenied = 70,
  kErrDiskNotReady = 71,
  kErrDiskMedia = 72,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

using enum DosCode;
using enum RunTimeCode;

constexpr int Number(DosCode code) { return static_cast<int>(code); }
constexpr int Number(RunTimeCode code) { return static_cast<int>(code); }

// Writes the number, as logs and test failures show it.
std::ostream& operator<<(std::ostream& out, DosCode code);
std::ostream& operator<<(std::ostream& out, RunTimeCode code);

}  // namespace qelmo

#endif  // QELMO_COMMON_DOS_CODE_H_
