/*
 * Checks how host errno values turn into DOS codes, run-time codes and statuses. Two table-driven
 * tests feed expected rows through the mapping functions, one starting from errno and one from a
 * DOS code, and a third inspects the Status built from an errno. The tests share no state, so they
 * can run in any order.
 */
#include "platform/dos_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(DosErrorTest, ErrnoMapping) {
  struct Case {
    int err;
    DosCode dos;
    RunTimeCode runtime;
  };
  // Each row holds both codes because the run-time code does not follow from the DOS code. EISDIR
  // gives kDosAccessDenied, which RuntimeErrorFromDosError would turn into kErrPermissionDenied,
  // yet its own run-time code is kErrPathFileAccess.
  const Case cases[] = {
      {0, kDosOk, kErrNone},
      {ENOENT, kDosFileNotFound, kErrFileNotFound},
      {ENOTDIR, kDosPathNotFound, kErrPathNotFound},
      {EACCES, kDosAccessDenied, kErrPermissionDenied},
      {EPERM, kDosAccessDenied, kErrPermissionDenied},
      {EROFS, kDosWriteProtected, kErrPermissionDenied},
      {EAGAIN, kDosLockViolation, kErrPermissionDenied},
      {ENOSPC, kDosDiskFull, kErrDiskFull},
      {EDQUOT, kDosDiskFull, kErrDiskFull},
      {EMFILE, kDosTooManyOpenFiles, kErrTooManyFiles},
      {ENFILE, kDosTooManyOpenFiles, kErrTooManyFiles},
      {EIO, kDosGeneralFailure, kErrDeviceIo},
      {EEXIST, kDosFileExists, kErrFileAlreadyExists},
      {ENAMETOOLONG, kDosPathNotFound, kErrBadFileName},
      {EISDIR, kDosAccessDenied, kErrPathFileAccess},
      {ENXIO, kDosInvalidDrive, kErrDeviceUnavailable},
      {ENODEV, kDosInvalidDrive, kErrDeviceUnavailable},
      {EBADF, kDosInvalidHandle, kErrBadFileNumber},
      {ENOMEM, kDosOutOfMemory, kErrOutOfMemory},
      {EHOSTDOWN, kDosGeneralFailure, kErrDeviceIo},  // not listed: general failure
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
    EXPECT_EQ(RuntimeErrorFromErrno(c.err), c.runtime) << c.err;
  }
}

TEST(DosErrorTest, DosToRuntime) {
  // Pairs of plain numbers, DOS code first. 999 reaches the switch's default and so gives 57.
  const int cases[][2] = {
      {0, 0},   {1, 5},   {2, 53},  {3, 76},  {4, 67},  {5, 70},  {6, 52},  {8, 7},   {15, 68},  {18, 53},
      {19, 70}, {21, 71}, {23, 72}, {31, 57}, {32, 70}, {33, 70}, {39, 61}, {80, 58}, {999, 57},
  };
  for (const auto& c : cases) EXPECT_EQ(Number(RuntimeErrorFromDosError(DosCode{c[0]})), c[1]) << c[0];
}

// The errno point: the mapped code, and strerror's text the messages show.
TEST(DosErrorTest, StatusFromErrnoCarriesTheCodeAndTheHostsText) {
  const Status plain = StatusFromErrno(ENOENT);
  EXPECT_TRUE(plain.error());
  EXPECT_EQ(plain.dos_code(), kDosFileNotFound);
  // Without a context the reason is the bare strerror text, with no leading ": ".
  EXPECT_EQ(plain.reason(), std::strerror(ENOENT));
  const Status with_context = StatusFromErrno(ENOSPC, "cannot make a receive directory");
  EXPECT_EQ(with_context.dos_code(), kDosDiskFull);
  EXPECT_EQ(with_context.reason(), std::string("cannot make a receive directory: ") + std::strerror(ENOSPC));
  EXPECT_EQ(StatusFromErrno(EHOSTDOWN).dos_code(), kDosGeneralFailure);
}

}  // namespace
}  // namespace qelmo
