/*
 * Checks the text built for the driver's command line, then plays scripted keys into UploadRequest
 * through an UploadHarness and looks at what the caller was sent. The request tests cover the ways
 * out before a transfer: no access, a blank first name, and an abort at the menu or the start
 * prompt. None of them gets as far as running a driver.
 */
#include "door/library/uploads/upload_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/library/uploads/received_files.h"
#include "door/library/uploads/upload_test_util.h"

namespace qelmo {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(UploadRequestTest, CommandLineGetsTheNamesAfterTwoBlanksOrNothing) {
  // Three trailing blanks are trimmed; the two in the result are the joining blank and the one
  // before the name.
  EXPECT_EQ(UploadCommandText("qelmo-xfer rz -b   ", {"GAME.ZIP"}), "qelmo-xfer rz -b  GAME.ZIP");
  EXPECT_EQ(UploadCommandText("rz", {"A.ZIP", "B.ZIP"}), "rz  A.ZIP B.ZIP");
  // A batch protocol gets no names.
  EXPECT_EQ(UploadCommandText("qelmo-xfer rz -b", {}), "qelmo-xfer rz -b ");
  // What the caller typed never becomes an option or a second line.
  EXPECT_EQ(UploadCommandText("rz", {"-Y.ZIP"}), "");
  EXPECT_EQ(UploadCommandText("rz", {"A.ZIP\r\nDEL *.*"}), "");
  EXPECT_EQ(UploadCommandText("rz", {"A\"B.ZIP"}), "");
}

TEST(UploadRequestTest, WithoutTheUploadFlagNothingIsOffered) {
  UploadHarness u;
  u.d.session.upload_allowed = false;
  // A protocol is configured, so the missing menu can only come from the flag.
  u.d.protocols.upload_protocols = {{"Z", "Zmodem", 30, "qelmo-xfer rz -b", "D", 95}};
  u.Keys("\r");
  EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu);
  EXPECT_TRUE(Has(u.Sent(), "Sorry You do not have access to the U/L Function...")) << u.Sent();
  EXPECT_FALSE(Has(u.Sent(), "Choose Your Upload Protocol"));
}

// A batch limit above the 20 name slots: 20 names are asked for, then the
// start prompt; "A" there ends the request with nothing run or written.
TEST(UploadRequestTest, AtMostTwentyNamesAreAskedForAndAbortRunsNothing) {
  UploadHarness u;
  u.d.session.upload_allowed = true;
  u.d.config.archive_extension = "ZIP";
  u.d.protocols.upload_protocols = {{"Z", "Zmodem", 30, "qelmo-xfer rz -b", "D", 95}};
  // Read before the request, so the last check can show that the abort came before the user record
  // was written.
  const std::string record = u.Read("BBS/EXITINFO.BBS");
  // Z picks the protocol, twenty names follow, each ended by a return, and the last A answers the
  // start prompt. If a twenty-first name were asked for, that A would be typed into it and the
  // start prompt would not appear.
  std::string keys = "Z";
  for (int i = 1; i <= 20; ++i) keys += "F" + std::to_string(i) + "\r";
  keys += "A";
  u.Keys(keys);
  EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu);
  const std::string sent = u.Sent();
  EXPECT_TRUE(Has(sent, "You may upload up to 30 files at a time")) << sent;
  EXPECT_TRUE(Has(sent, "Enter Filename # 20 >")) << sent;
  EXPECT_FALSE(Has(sent, "Enter Filename # 21 >")) << sent;
  EXPECT_TRUE(Has(sent, "Hit enter to start your Upload...or <")) << sent;
  EXPECT_FALSE(Has(sent, "Start your transfer now!"));
  EXPECT_TRUE(u.lib.h.runner.calls.empty());
  EXPECT_EQ(u.Read("BBS/EXITINFO.BBS"), record);
}

TEST(UploadRequestTest, AnEmptyFirstNameOrAbortAtTheMenuEndsAtOnce) {
  // "A" leaves at the protocol menu; "Z" with a return picks the protocol and then gives a blank
  // first name. Each case builds its own harness, so text sent in one cannot satisfy or spoil the
  // other.
  for (const char* keys : {"A", "Z\r"}) {
    UploadHarness u;
    u.d.session.upload_allowed = true;
    u.d.config.archive_extension = "ZIP";
    u.d.protocols.upload_protocols = {{"Z", "Zmodem", 1, "qelmo-xfer rz", "E", 95}};
    u.Keys(keys);
    EXPECT_EQ(UploadRequest(u.d, TransferSides{{}, UploadSide()}).place, Place::kMainMenu) << keys;
    EXPECT_FALSE(Has(u.Sent(), "Hit enter to start your Upload")) << keys;
    EXPECT_TRUE(u.lib.h.runner.calls.empty());
  }
}

}  // namespace
}  // namespace qelmo
