/*
 * Plays the caller in an upload against a running door, waiting for each prompt before sending its
 * answer. UploadBbs supplies the board and the door's options; StartUpload then goes from the menu
 * to the point where the transfer begins, and SendAndDescribe or NotSentThenReturn carries on from
 * there. The steps share only the DoorProcess, so each relies on the screen the one before it
 * left. A failed step returns the door's raw output with the failure.
 */
#include "tests/support/door/upload_bbs.h"

#include "tests/support/clamav_marker.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

// Ends both the protocol menu and the main menu, so it cannot tell them apart; StartUpload
// therefore waits for the protocol heading first.
constexpr const char* kPrompt = " Choice ";

}  // namespace

UploadBbs::UploadBbs() {
  bbs.config[11] = "E";  // hot keys
  bbs.config[22] = "D";  // no private uploads
  bbs.protocols =
      "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n"
      "\"U\",\"Z\",\"Zmodem\",30,\"qelmo-xfer rz -b\",\"D\",95\r\n"
      "\"U\",\"S\",\"Zmodem single\",1,\"qelmo-xfer rz -b\",\"E\",95\r\n";
  // The name "db" must stay the same as the path Options() puts in QELMO_CLAMAV_DB.
  WriteMarkerDatabase(db, "db", marker, "Qelmo.Upload.Marker");
}

void UploadBbs::Write() {
  bbs.Write();
  bbs.dir().Write("FILES/UTILS/UTIL.ZIP", Payload(2000, 1));
}

DoorOptions UploadBbs::Options(const std::string& clock) const {
  DoorOptions o;
  o.test_clock = clock;
  o.environment = {{"QELMO_CLAMAV_DB", db.Path("db")}};
  return o;
}

::testing::AssertionResult StartUpload(DoorProcess& door, const std::string& protocol,
                                       const std::vector<std::string>& names, bool batch) {
  door.Send("U");
  if (!door.WaitForText("Choose Your Upload Protocol") || !door.WaitForText(kPrompt)) {
    return ::testing::AssertionFailure() << "no protocol menu\n" << door.raw();
  }
  door.Send(protocol);
  for (const std::string& name : names) {
    if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << "no name prompt\n" << door.raw();
    door.Send(name + "\r");
    if (!door.WaitForText("OK To Upload...")) return ::testing::AssertionFailure() << "refused\n" << door.raw();
  }
  // An empty name closes a batch: after two names, the third filename prompt gets a bare Enter. A
  // single-file protocol goes straight to the start prompt.
  if (batch) {
    if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << "no last prompt\n" << door.raw();
    door.Send("\r");
  }
  if (!door.WaitForText("Hit enter to start your Upload...or <")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  if (!door.WaitForText("Start your transfer now!")) return ::testing::AssertionFailure() << door.raw();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SendAndDescribe(DoorProcess& door, const std::string& caller_dir,
                                           const std::vector<std::string>& sz_args,
                                           const std::vector<std::pair<std::string, std::string>>& described) {
  std::vector<std::string> argv = {"sz"};
  argv.insert(argv.end(), sz_args.begin(), sz_args.end());
  const int code = door.RunOnCallerLine(argv, caller_dir);
  if (code != 0) return ::testing::AssertionFailure() << "sz ended with " << code << "\n" << door.CallerStderr();
  // `described` must be in the order the door asks, since each answer waits for the prompt with
  // its own name.
  for (const auto& [name, description] : described) {
    if (!door.WaitForText("Enter Description For " + name)) {
      return ::testing::AssertionFailure() << "no description prompt for " << name << "\n" << door.raw();
    }
    door.Send(description + "\r");
  }
  if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw() << door.StderrText();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult NotSentThenReturn(DoorProcess& door, int timeout_ms) {
  if (!door.WaitForText("File not Sent...", timeout_ms)) {
    return ::testing::AssertionFailure() << door.raw() << door.StderrText();
  }
  if (!door.WaitForText("Hit Enter To Continue...")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  if (!door.WaitForText(kPrompt)) return ::testing::AssertionFailure() << door.raw();
  // R at the menu ends the session, so after success the door has exited and takes no further
  // steps.
  door.Send("R");
  const int code = door.WaitForExit();
  if (code != 0) return ::testing::AssertionFailure() << "the door ended with " << code << "\n" << door.raw();
  return ::testing::AssertionSuccess();
}

}  // namespace qelmo
