// End-to-end: what outside tools write on the sysop's side never carries a
// terminal control sequence, whatever names the caller chose. The built
// scan and zzap programs on archives made here with the real archivers,
// with member names that are escape sequences, scanned by real clamscan
// with a private signature written here; a stand-in clamscan that names a
// member in a warning on its stderr, as clamscan does for some archives,
// shows its messages come out in printable form. Through the door, an
// upload sent with real sz is checked the same way, and real rz's report of
// a received file's name (the sender's) reaches the sysop printable.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/clamav_marker.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/door/upload_bbs.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

const std::string kMarker = "QELMO checker messages marker: this exact text is the test signature.\r\n";
const std::string kTitle = "\x1b]0;owned\x07";
const std::string kClear = "\x1b[2J";

std::string Bin(const std::string& name) { return std::string(QELMO_BIN_DIR) + "/" + name; }

bool HasControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (u == 0x1b || u == 0x07 || u == 0x9b) return true;
    if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9b) return true;
  }
  return false;
}

class CheckerMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    upload_ = fs::canonical(tmp_.MakeDir("upload")).string();
    db_ = WriteMarkerDatabase(tmp_, "db", kMarker, "Qelmo.Test.Marker");
    ASSERT_FALSE(db_.empty());
    // Members named by escape sequences: one carries the signature, one
    // is clean.
    tmp_.Write("members/" + kTitle, kMarker);
    tmp_.Write("members/" + kClear, "a clean member\r\n");
  }

  void Make(const std::vector<std::string>& argv) {
    const ProgramRun r = RunIn(root_ + "/members", argv);
    ASSERT_EQ(r.code, 0) << argv[0] << ": " << r.err << r.out;
  }

  ProgramRun Check(const std::string& program, const std::vector<std::string>& args,
                   std::map<std::string, std::string> env = {}) {
    env.emplace("QELMO_CLAMAV_DB", db_);
    std::vector<std::string> argv = {Bin(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(upload_, argv, env);
  }

  TempDir tmp_;
  std::string root_, upload_, db_;
};

TEST_F(CheckerMessagesTest, RealScansOfArchivesWithEscapeSequenceMembersShowNoControlBytes) {
  Make({"/usr/bin/zip", "-q", upload_ + "/EVIL.ZIP", kTitle, kClear});
  Make({"/usr/bin/7z", "a", "-bso0", "-bsp0", upload_ + "/EVIL.7Z", kTitle, kClear});
  Make({"/usr/bin/tar", "cf", upload_ + "/EVIL.TAR", kTitle, kClear});
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"scan", {"EVIL.ZIP", "/NOMEM"}}, {"zzap", {"EVIL.7Z", "/V"}}, {"scan", {"EVIL.TAR", "/NOMEM"}}};
  for (const Case& c : cases) {
    const ProgramRun r = Check(c.program, c.args);
    EXPECT_EQ(r.code, 1) << c.program << " " << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("Qelmo.Test.Marker"), std::string::npos) << r.err;
    EXPECT_FALSE(HasControl(r.err)) << c.program << " " << c.args[0] << ": " << r.err;
    EXPECT_FALSE(HasControl(r.out)) << r.out;
  }
}

TEST_F(CheckerMessagesTest, AScannersWarningNamingAMemberIsShownPrintable) {
  // Before the real clamscan on PATH: a stand-in that warns about a member
  // (escape sequences and a UTF-8 CSI in its name) on stderr and on stdout,
  // then reports the file clean.
  const std::string bin = tmp_.MakeDir("bin");
  const std::string fake = tmp_.Write(
      "bin/clamscan",
      "#!/bin/sh\n"
      "for last; do :; done\n"
      "printf 'LibClamAV Warning: cannot extract \\033]0;owned\\007 from the archive\\n' >&2\n"
      "printf 'LibClamAV Warning: \\033[2J\\302\\233c member skipped\\n' >&2\n"
      "printf '\\033[2J noise on stdout\\n'\n"
      "echo \"$last: OK\"\n"
      "exit 0\n");
  chmod(fake.c_str(), 0755);
  tmp_.Write("upload/PLAIN.TXT", "a plain upload\r\n");
  const std::string path = fs::canonical(bin).string() + ":/usr/bin:/bin";
  for (const char* program : {"scan", "zzap"}) {
    const ProgramRun r = Check(program, {"PLAIN.TXT", std::string(program) == "scan" ? "/NOMEM" : "/V"},
                               {{"PATH", path}});
    EXPECT_EQ(r.code, 0) << program << ": " << r.err;
    EXPECT_FALSE(HasControl(r.err)) << program << ": " << r.err;
    EXPECT_NE(r.err.find("clamscan: LibClamAV Warning: cannot extract ?]0;owned? from the archive"),
              std::string::npos)
        << program << ": " << r.err;
    EXPECT_NE(r.err.find("?[2J?c member skipped"), std::string::npos) << program << ": " << r.err;
    EXPECT_EQ(r.out, "") << program;
  }
}

// The door's sysop side (its stderr) while an uploaded zip whose members
// are named by escape sequences, one of them carrying the signature, is
// tested and scanned: the virus is caught and no control byte shows.
TEST(ToolMessagesDoorTest, AnUploadedArchiveWithEscapeSequenceMembersReachesTheSysopPrintable) {
  UploadBbs b;
  b.bbs.config[9] = "E";  // virus check
  b.Write();
  b.bbs.dir().Write("UPLOADS/FILES.BBS", "");
  TempDir members;
  members.Write(kTitle, b.marker);
  members.Write(kClear, "a clean member\r\n");
  TempDir caller;
  const ProgramRun packed = RunIn(members.path(), {"/usr/bin/zip", "-q", caller.Path("EVIL.ZIP"), kTitle, kClear});
  ASSERT_EQ(packed.code, 0) << packed.err;

  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(" Choice ")) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  EXPECT_EQ(door.RunOnCallerLine({"sz", "EVIL.ZIP"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Virus Detected in")) << door.raw() << door.StderrText();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(" Choice ")) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  const std::string local = door.StderrText();
  EXPECT_NE(local.find("FOUND"), std::string::npos) << local;
  EXPECT_FALSE(HasControl(local)) << local;
  EXPECT_EQ(b.List(), "");
}

TEST(ToolMessagesDoorTest, TheReceivingDriversReportOfACallersFileNameReachesTheSysopPrintable) {
  UploadBbs b;
  b.Write();
  b.bbs.dir().Write("UPLOADS/FILES.BBS", "");
  TempDir caller;
  const std::string name = "a" + kTitle + kClear + ".txt";
  caller.Write(name, "hello\r\n");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(" Choice ")) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"new.txt"}, true));
  door.RunOnCallerLine({"sz", "-b", name}, caller.path());
  ASSERT_TRUE(NotSentThenReturn(door)) << door.StderrText();

  const std::string local = door.StderrText();
  EXPECT_NE(local.find("Receiving: a?]0;owned??[2J.txt"), std::string::npos) << local;
  EXPECT_FALSE(HasControl(local)) << local;
  EXPECT_EQ(b.List(), "");
}

}  // namespace
}  // namespace qelmo
