#include "platform/dos_error.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace qelmo {
namespace {

struct ErrnoMapping {
  int err;
  DosCode dos;          // what the file helpers return
  RunTimeCode runtime;  // what the error handler shows and writes to "error.qx"
};

// The one place host errors meet the door's codes. A lock that is held
// elsewhere (EAGAIN from a non-blocking lock) counts as a locked file, as on
// a DOS share. Anything not listed is a general failure / device I/O error.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, kDosOk, kErrNone},
    {ENOENT, kDosFileNotFound, kErrFileNotFound},
    {ENOTDIR, kDosPathNotFound, kErrPathNotFound},
    {ELOOP, kDosPathNotFound, kErrPathNotFound},
    {EACCES, kDosAccessDenied, kErrPermissionDenied},
    {EPERM, kDosAccessDenied, kErrPermissionDenied},
    {EROFS, kDosWriteProtected, kErrPermissionDenied},
    {EAGAIN, kDosLockViolation, kErrPermissionDenied},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, kDosLockViolation, kErrPermissionDenied},
#endif
    {ENOLCK, kDosLockViolation, kErrPermissionDenied},
    {EBUSY, kDosSharingViolation, kErrPermissionDenied},
    {ETXTBSY, kDosSharingViolation, kErrPermissionDenied},
    {EISDIR, kDosAccessDenied, kErrPathFileAccess},
    {ENOTEMPTY, kDosAccessDenied, kErrPathFileAccess},
    {EXDEV, kDosAccessDenied, kErrPathFileAccess},
    {EMLINK, kDosAccessDenied, kErrPathFileAccess},
    {ENOSPC, kDosDiskFull, kErrDiskFull},
    {EDQUOT, kDosDiskFull, kErrDiskFull},
    {EFBIG, kDosDiskFull, kErrDiskFull},
    {EMFILE, kDosTooManyOpenFiles, kErrTooManyFiles},
    {ENFILE, kDosTooManyOpenFiles, kErrTooManyFiles},
    {EEXIST, kDosFileExists, kErrFileAlreadyExists},
    {ENAMETOOLONG, kDosPathNotFound, kErrBadFileName},
    {EINVAL, kDosInvalidFunction, kErrBadFileName},
    {EILSEQ, kDosFileNotFound, kErrBadFileName},
    {EBADF, kDosInvalidHandle, kErrBadFileNumber},
    {ENOMEM, kDosOutOfMemory, kErrOutOfMemory},
    {ENXIO, kDosInvalidDrive, kErrDeviceUnavailable},
    {ENODEV, kDosInvalidDrive, kErrDeviceUnavailable},
    {ENOMEDIUM, kDosNotReady, kErrDiskNotReady},
    {ETIMEDOUT, kDosNotReady, kErrDiskNotReady},
    {EIO, kDosGeneralFailure, kErrDeviceIo},
};

constexpr ErrnoMapping kUnknownErrno = {-1, kDosGeneralFailure, kErrDeviceIo};

const ErrnoMapping& Lookup(int err) {
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.err == err) return m;
  }
  return kUnknownErrno;
}

}  // namespace

DosCode DosErrorFromErrno(int err) { return Lookup(err).dos; }

RunTimeCode RuntimeErrorFromErrno(int err) { return Lookup(err).runtime; }

// DOS codes 19 to 31 are the critical errors (write protect, not ready,
// media faults); a bad medium is a media error, the rest device errors.
RunTimeCode RuntimeErrorFromDosError(DosCode dos_error) {
  switch (dos_error) {
    case kDosOk:
      return kErrNone;
    case kDosInvalidFunction: return kErrIllegalFunctionCall;
    case kDosFileNotFound: return kErrFileNotFound;
    case kDosPathNotFound: return kErrPathNotFound;
    case kDosTooManyOpenFiles: return kErrTooManyFiles;
    case kDosAccessDenied: return kErrPermissionDenied;
    case kDosInvalidHandle: return kErrBadFileNumber;
    case kDosOutOfMemory: return kErrOutOfMemory;
    case kDosInvalidDrive: return kErrDeviceUnavailable;
    case kDosNoMoreFiles: return kErrFileNotFound;
    case kDosWriteProtected: return kErrPermissionDenied;
    case kDosNotReady: return kErrDiskNotReady;
    case kDosCrcError:
    case kDosSeekError:
    case kDosUnknownMedia:
    case kDosSectorNotFound:
      return kErrDiskMedia;
    case kDosSharingViolation: return kErrPermissionDenied;
    case kDosLockViolation: return kErrPermissionDenied;
    case kDosDiskFull: return kErrDiskFull;
    case kDosFileExists: return kErrFileAlreadyExists;
    default: return kErrDeviceIo;
  }
}

namespace {

Status ErrnoStatus(DosCode code, int err, std::string_view context) {
  std::string reason = std::strerror(err);
  if (!context.empty()) reason = std::string(context) + ": " + reason;
  return Status::DosError(code, std::move(reason));
}

}  // namespace

Status StatusFromErrno(int err, std::string_view context) { return ErrnoStatus(DosErrorFromErrno(err), err, context); }

Status DirectoryStatusFromErrno(int err, std::string_view context) {
  return ErrnoStatus(err == ENOENT || err == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(err), err, context);
}

}  // namespace qelmo
