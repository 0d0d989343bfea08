/*
 * Checks that a Status's DOS code decides the run-time code, and that a DoorError carries the
 * door's own text instead of the Status's reason.
 */
#include "door/core/door_error.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/file_util.h"

namespace qelmo {
namespace {

TEST(DoorErrorTest, EachDosCodeBecomesItsRunTimeCode) {
  EXPECT_EQ(RunTimeCodeOf(Status::Ok()), kErrNone);
  EXPECT_EQ(RunTimeCodeOf(Status::DosError(kDosFileNotFound, "gone")), kErrFileNotFound);
  EXPECT_EQ(RunTimeCodeOf(Status::DosError(kDosPathNotFound, "no dir")), kErrPathNotFound);
  EXPECT_EQ(RunTimeCodeOf(Status::DosError(kDosDiskFull, "full")), kErrDiskFull);
  // A Status made without a DOS code counts as a general failure, so it still maps to a run-time
  // code.
  EXPECT_EQ(RunTimeCodeOf(Status::Error("without a code")), RuntimeErrorFromDosError(kDosGeneralFailure));
  EXPECT_EQ(RunTimeCodeOf(StatusFromErrno(EACCES, "/srv/bbs")), kErrPermissionDenied);
}

TEST(DoorErrorTest, AFailureRaisesTheDoorsTextNotTheReason) {
  EXPECT_NO_THROW(ThrowIfFailed(Status::Ok(), "never"));
  try {
    ThrowIfFailed(DeleteFile("/nonexistent/qelmo/DL.BAT"), "dl.bat not deleted");
    // Reached only when nothing was thrown; without it a missing exception would pass unnoticed.
    FAIL() << "no DoorError";
  } catch (const DoorError& e) {
    EXPECT_EQ(e.code(), kErrPathNotFound);  // no such directory: DOS code 3
    EXPECT_EQ(std::string(e.what()), "dl.bat not deleted");
  }
  // DoorErrorOf builds the error without throwing it, so its code and text can be read directly.
  const DoorError kept = DoorErrorOf(Status::DosError(kDosAccessDenied, "/srv/bbs/FILES.BBS is read-only"),
                                     "files.bbs not changed");
  EXPECT_EQ(kept.code(), kErrPermissionDenied);
  EXPECT_EQ(std::string(kept.what()), "files.bbs not changed");
}

}  // namespace
}  // namespace qelmo
