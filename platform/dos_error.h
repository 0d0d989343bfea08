// The two code spaces the door reports failures in, and the one place where
// host errno values are mapped onto them.
//
// DOS error codes: returned by the file helpers (2 file not found, 3 path
// not found, 5 access denied, ...).
// Run-time error codes: carried by DoorError and shown by the general error
// handler and written to "error.qx" (53 file not found, 76 path not found,
// 61 disk full, ...).
#ifndef QELMO_PLATFORM_DOS_ERROR_H_
#define QELMO_PLATFORM_DOS_ERROR_H_

namespace qelmo {

enum DosErrorCode {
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
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskFull = 39,  // reported by DOS as "handle disk full"
  kDosFileExists = 80,
};

enum RuntimeErrorCode {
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

int DosErrorFromErrno(int err);
int RuntimeErrorFromErrno(int err);
int RuntimeErrorFromDosError(int dos_error);

}  // namespace qelmo

#endif  // QELMO_PLATFORM_DOS_ERROR_H_
