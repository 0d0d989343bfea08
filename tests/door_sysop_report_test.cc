// End-to-end: what only the sysop can mend reaches the places a BBS keeps
// such things, also when nobody watches the door's screen: a transfer
// driver that is not on the PATH (through qelmo-xfer or bare through
// "dl.bat", downloads and uploads) is said in the system log and error.qx
// with the fix, and the caller gets "File not Sent...". With the caller's
// terminal as the door's only terminal (stderr on the line, as some BBS
// packages run doors), the driver's own words, which cannot go to the
// screen, still reach error.qx.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SysopReportTest, ADriverThatIsNotOnThePathIsLoggedWithTheFix) {
  struct Case {
    const char* what;
    const char* keys;        // at the menu up to the start prompt's answer
    const char* wait_start;  // the start prompt
    const char* text;        // in both logs
    bool stderr_on_line;
  };
  const Case cases[] = {
      {"download through qelmo-xfer", "DZ", "Hit enter to start Download",
       "Download protocol Zmodem could not start \"qelmo-xfer sz -b\" (qelmo-xfer: cannot start sz: No such file or "
       "directory): install the driver (lrzsz has sz, rz, sb, rb, sx and rx) or put it on the door's PATH",
       false},
      {"bare driver through dl.bat", "DS", "Hit enter to start Download",
       "Download protocol Zmodem single could not start \"sz -b\" (Bad command or file name): install the driver "
       "(lrzsz has sz, rz, sb, rb, sx and rx) or put it on the door's PATH",
       false},
      {"upload through qelmo-xfer", "UZ", "Hit enter to start your Upload",
       "Upload protocol Zmodem could not start \"qelmo-xfer rz -b\" (qelmo-xfer: cannot start rz: No such file or "
       "directory): install the driver (lrzsz has sz, rz, sb, rb, sx and rx) or put it on the door's PATH",
       false},
      // Nothing the driver says can reach a screen here; the logs still
      // carry its words.
      {"no sysop terminal", "DZ", "Hit enter to start Download",
       "Download protocol Zmodem could not start \"qelmo-xfer sz -b\" (qelmo-xfer: cannot start sz: No such file or "
       "directory)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadBbs b;
    b.bbs.protocols += "\"D\",\"S\",\"Zmodem single\",1,\"sz -b\",\"E\",95\r\n";
    b.Write();
    TempDir empty;  // the whole PATH: lrzsz is not on it (the helpers are found all the same)
    DoorOptions options = b.Options();
    options.environment.emplace_back("PATH", empty.path());
    if (c.stderr_on_line) {
      options.caller_link = DoorOptions::CallerLink::kStdioPty;
      options.stderr_on_line = true;
    }
    DoorProcess door(b.bbs, options);
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    const std::string keys = c.keys;
    door.Send(keys.substr(0, 1));
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send(keys.substr(1));
    ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
    door.Send(keys[0] == 'D' ? "util\r" : "new\r");
    if (keys == "DZ" || keys == "UZ") {
      ASSERT_TRUE(door.WaitForText("Enter Filename #")) << door.raw();
      door.Send("\r");
    }
    if (keys[0] == 'D') {
      ASSERT_TRUE(door.WaitForText("Logoff after Download?")) << door.raw();
      door.Send("N");
    }
    ASSERT_TRUE(door.WaitForText(c.wait_start)) << door.raw();
    door.Send("\r");
    if (keys[0] == 'U') {
      ASSERT_TRUE(door.WaitForText("Start your transfer now!")) << door.raw();
      door.Send("x");
    }
    ASSERT_TRUE(door.WaitForText("File not Sent...")) << door.raw();
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send("R");
    EXPECT_EQ(door.WaitForExit(), 0);

    const std::string errors = b.Read("BBS/error.qx");
    const std::string log = b.Read("BBS/SYSTEM.LOG");
    EXPECT_TRUE(Has(errors, " Error: " + std::string(c.text))) << errors;
    EXPECT_TRUE(Has(log, "  RA01  " + std::string(c.text))) << log;
    EXPECT_EQ(b.bbs.RecordField(ExitField16::kDownloads), 5);
    EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 3);
  }
}

}  // namespace
}  // namespace qelmo
