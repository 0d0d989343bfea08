// The upload fixture of the end-to-end tests, and the caller's steps that
// start an upload and see one refused.
//
// UploadBbs is a FixtureBbs with hot keys, no private uploads, a Zmodem
// download protocol and two upload protocols driven by qelmo-xfer rz ("Z"
// batch through the transfer log, "S" one file judged by its exit code), a
// file in the utilities area (Write), and a private ClamAV database holding
// one signature for `marker`, which Options() hands to the door. The
// virus check is off until a test sets bbs.config[9].
#ifndef QELMO_TESTS_SUPPORT_DOOR_UPLOAD_BBS_H_
#define QELMO_TESTS_SUPPORT_DOOR_UPLOAD_BBS_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/door/door_harness.h"
#include "tests/support/temp_dir.h"

namespace qelmo {

// A hex ZRINIT header, "**" ZDLE "B01": the door's receiver has started.
inline constexpr const char* kZmodemReceiverStarted = "**\x18" "B01";

struct UploadBbs {
  UploadBbs();

  FixtureBbs bbs;
  TempDir db;
  const std::string marker = "QELMO upload marker: this exact text is the test signature.\r\n";

  // bbs.Write() and FILES/UTILS/UTIL.ZIP (a name the board has).
  void Write();
  // The door's options: the clock and the signature database.
  DoorOptions Options(const std::string& clock = "2024-06-01 12:00:00x10") const;
  std::string Read(const std::string& name) const { return bbs.dir().Read(name); }
  bool Exists(const std::string& name) const { return bbs.dir().Exists(name); }
  // The upload list.
  std::string List() const { return Read("UPLOADS/FILES.BBS"); }
};

// At the menu (or in a listing): U, the protocol, the names (each must be
// accepted), for a batch protocol the empty name, and the start key; the
// door then waits for the caller's protocol. Each answer is sent once its
// prompt has arrived.
::testing::AssertionResult StartUpload(DoorProcess& door, const std::string& protocol,
                                       const std::vector<std::string>& names, bool batch);

// Real lrzsz sz with `sz_args` run in `caller_dir` on the caller's line
// (it must succeed), then each "Enter Description For <name>" of
// `described` answered in turn, then the menu.
::testing::AssertionResult SendAndDescribe(DoorProcess& door, const std::string& caller_dir,
                                           const std::vector<std::string>& sz_args,
                                           const std::vector<std::pair<std::string, std::string>>& described);

// After a transfer that brought nothing: "File not Sent..." (within
// `timeout_ms`), Enter, the menu, R, and the door ends with 0.
::testing::AssertionResult NotSentThenReturn(DoorProcess& door, int timeout_ms = 15000);

}  // namespace qelmo

#endif  // QELMO_TESTS_SUPPORT_DOOR_UPLOAD_BBS_H_
