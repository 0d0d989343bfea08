// End-to-end: what an upload's contents decide, through the real qelmo-ra
// on a fixture BBS with the caller sending by real lrzsz sz and the real
// check (scan and zzap, ClamAV with a signature database written here):
// a copy of a file of the board (found by the content index that the real
// qelmo-index built, or left by an earlier file of the same batch) is
// refused and removed; a door whose database cannot be opened takes no
// uploads; an archive's FILE_ID.DIZ (or FILE_ID.ANS) is its description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/exit_info.h"
#include "tests/support/door/demo_bbs.h"
#include "tests/support/door/door_harness.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"
#include "tests/support/door/upload_bbs.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// qelmo-index run by the sysop in the door's directory.
::testing::AssertionResult IndexTheBoard(const FixtureBbs& bbs) {
  const ProgramRun r = RunIn(bbs.BbsDir(), {std::string(QELMO_BIN_DIR) + "/qelmo-index", "--quiet"},
                             {{"QELMO_DRIVE_C", bbs.Root()}});
  if (r.code != 0) return ::testing::AssertionFailure() << "qelmo-index: " << r.code << "\n" << r.err << r.out;
  return ::testing::AssertionSuccess();
}

// `message` for the caller, then Enter at "Hit Enter To Continue...".
::testing::AssertionResult Refused(DoorProcess& door, const std::string& message) {
  if (!door.WaitForText(message, 30000)) return ::testing::AssertionFailure() << "no " << message << "\n" << door.raw();
  if (!door.WaitForText("Hit Enter To Continue...")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  return ::testing::AssertionSuccess();
}

// A renamed copy of a listed file, a copy of a file in an area the caller
// may not list, and the second of two identical new files, in one batch
// with a new file: the copies are refused (the caller told which file it
// matches only where the caller may look) and removed, the new file is
// described, listed and counted, and the system log names each copy.
TEST(UploadContentTest, CopiesOfTheBoardsFilesAreRefusedAndTheBatchGoesOn) {
  UploadBbs b;
  b.bbs.config[9] = "E";  // the real check
  b.bbs.areas += "\"C:\\FILES\\SYSOP\",\"Sysop Only\",32000,\"XX\",\"N\"\r\n";
  b.Write();
  b.bbs.dir().Write("FILES/SYSOP/FILES.BBS", "HIDDEN.TXT   [0] For the sysop\r\n");
  b.bbs.dir().Write("FILES/SYSOP/HIDDEN.TXT", "the sysop's own file\r\n");
  ASSERT_TRUE(IndexTheBoard(b.bbs));
  TempDir caller;
  caller.Write("COPY.ZIP", b.Read("FILES/UTILS/UTIL.ZIP"));
  caller.Write("SECRET.TXT", "the sysop's own file\r\n");
  caller.Write("NEW1.TXT", "a new file\r\n");
  caller.Write("NEW2.TXT", "a new file\r\n");
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"batch"}, true));
  ASSERT_EQ(door.RunOnCallerLine({"sz", "COPY.ZIP", "SECRET.TXT", "NEW1.TXT", "NEW2.TXT"}, caller.path()), 0)
      << door.CallerStderr();
  ASSERT_TRUE(Refused(door, "COPY.ZIP: already on the board as Utilities/UTIL.ZIP"));
  ASSERT_TRUE(Refused(door, "SECRET.TXT: already on the board"));
  ASSERT_TRUE(door.WaitForText("Enter Description For NEW1.TXT")) << door.raw();
  door.Send("A new file\r");
  ASSERT_TRUE(Refused(door, "NEW2.TXT: already on the board"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_FALSE(Has(door.raw(), "Sysop Only")) << "a hidden area was named";
  EXPECT_FALSE(Has(door.raw(), "HIDDEN.TXT"));
  EXPECT_EQ(b.List(), "NEW1.TXT     [0] A new file\r\n");
  for (const char* gone : {"COPY.ZIP", "SECRET.TXT", "NEW2.TXT"}) EXPECT_FALSE(b.Exists(std::string("UPLOADS/") + gone));
  EXPECT_EQ(b.Read("FILES/UTILS/UTIL.ZIP"), caller.Read("COPY.ZIP"));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 4);
  const std::string log = b.Read("BBS/SYSTEM.LOG");
  EXPECT_TRUE(Has(log, "  Duplicate Upload! C:\\UPLOADS\\COPY.ZIP matches C:\\FILES\\UTILS\\UTIL.ZIP, Removed!\r\n"))
      << log;
  EXPECT_TRUE(Has(log, "  Duplicate Upload! C:\\UPLOADS\\SECRET.TXT matches C:\\FILES\\SYSOP\\HIDDEN.TXT, Removed!\r\n"))
      << log;
  EXPECT_TRUE(Has(log, "  Duplicate Upload! C:\\UPLOADS\\NEW2.TXT matches C:\\UPLOADS\\NEW1.TXT, Removed!\r\n")) << log;
  EXPECT_EQ(Count(log, " Upload Zmodem "), 1u) << log;
  EXPECT_EQ(Count(b.Read("BBS/Uploads.log"), "\r\n"), 1u);
}

// The sysop replaces a listed file by hand: an upload of what it held
// before is new; after qelmo-index has run, an upload of what it holds now
// is its copy.
TEST(UploadContentTest, AFileReplacedByHandCountsAsItIsNow) {
  UploadBbs b;
  b.Write();
  ASSERT_TRUE(IndexTheBoard(b.bbs));
  TempDir caller;
  caller.Write("OLD.ZIP", b.Read("FILES/UTILS/UTIL.ZIP"));
  b.bbs.dir().Write("FILES/UTILS/UTIL.ZIP", Payload(3000, 5));
  caller.Write("NOW.ZIP", Payload(3000, 5));
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"batch"}, true));
  ASSERT_TRUE(SendAndDescribe(door, caller.path(), {"OLD.ZIP"}, {{"OLD.ZIP", "The old utility"}}));
  ASSERT_TRUE(IndexTheBoard(b.bbs));
  ASSERT_TRUE(StartUpload(door, "Z", {"batch"}, true));
  ASSERT_EQ(door.RunOnCallerLine({"sz", "NOW.ZIP"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(Refused(door, "NOW.ZIP: already on the board as Utilities/UTIL.ZIP"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(b.List(), "OLD.ZIP      [0] The old utility\r\n");
  EXPECT_FALSE(b.Exists("UPLOADS/NOW.ZIP"));
}

// A database that cannot be opened (here QELMO_DATABASE names a directory):
// no upload could be compared, so none is taken; the caller is told before
// anything is sent, the sysop why.
TEST(UploadContentTest, WithoutItsDatabaseTheDoorTakesNoUploads) {
  UploadBbs b;
  b.Write();
  DoorOptions options = b.Options();
  options.environment.emplace_back("QELMO_DATABASE", b.bbs.dir().Path("FILES"));
  DoorProcess door(b.bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("U");
  ASSERT_TRUE(door.WaitForText("Sorry, Uploads are not possible right now, the Sysop has been told...")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Hit Enter To Continue...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_FALSE(Has(door.raw(), "Choose Your Upload Protocol"));
  const std::string errors = b.Read("BBS/error.qx");
  EXPECT_TRUE(Has(errors, "Uploads refused: the door's database cannot be opened: ")) << errors;
  EXPECT_TRUE(Has(errors, b.bbs.dir().Path("FILES"))) << errors;
  EXPECT_TRUE(Has(b.Read("BBS/SYSTEM.LOG"), "Uploads refused: the door's database cannot be opened"));
}

// Archives sent by the caller, checked for real: one with a FILE_ID.DIZ
// (colours and a CP437 letter in it), one without, one whose FILE_ID.DIZ is
// 1 MB (ignored) beside an ANSI FILE_ID.ANS (drawn as text), one whose
// FILE_ID.DIZ is binary. The descriptions taken are shown and listed
// without a question; the others are asked for as before.
TEST(UploadContentTest, AnArchivesFileIdDizIsItsDescription) {
  UploadBbs b;
  b.bbs.config[9] = "E";
  b.Write();
  TempDir caller;
  auto zip = [&](const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string work = caller.MakeDir("work-" + archive);
    std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-j", caller.Path(archive)};
    for (const auto& [name, data] : files) argv.push_back(caller.Write("work-" + archive + "/" + name, data));
    const ProgramRun r = RunIn(work, argv);
    ASSERT_EQ(r.code, 0) << r.err;
  };
  zip("GOOD.ZIP", {{"GAME.EXE", Payload(5000, 2)},
                   {"FILE_ID.DIZ", "GAME v1.0 - a game\r\n\x1b[1;33mfor two players\x1b[0m \x82t\x82\r\n"}});
  zip("PLAIN.ZIP", {{"README.TXT", "no description in here\r\n"}});
  std::string art = "\x1b[2J\x1b[1;1H\x1b[1;36mART\x1b[5CWORK\x1b[0m\r\n\x1b[2Cby \x1b[33mme\x1b[0m\r\n";
  for (int i = 0; i < 5000; ++i) art += "\x1b[0;1;5m";
  art += "\x1aSAUCE00 the art's record";
  zip("HOSTILE.ZIP", {{"FILE_ID.DIZ", std::string(1 << 20, '\x1b')}, {"FILE_ID.ANS", art}});
  zip("BINARY.ZIP", {{"FILE_ID.DIZ", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + Payload(2000, 3)}});
  DoorProcess door(b.bbs, b.Options());
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"batch"}, true));
  ASSERT_EQ(door.RunOnCallerLine({"sz", "GOOD.ZIP", "PLAIN.ZIP", "HOSTILE.ZIP", "BINARY.ZIP"}, caller.path()), 0)
      << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Description For ", 30000)) << door.raw();
  ASSERT_TRUE(door.WaitForText("GOOD.ZIP")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" taken from the archive:")) << door.raw();
  ASSERT_TRUE(door.WaitForText("for two players \x82t\x82")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Enter Description For PLAIN.ZIP", 30000)) << door.raw();
  door.Send("Typed by the caller\r");
  ASSERT_TRUE(door.WaitForText("HOSTILE.ZIP", 30000)) << door.raw();
  ASSERT_TRUE(door.WaitForText(" taken from the archive:")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Enter Description For BINARY.ZIP", 30000)) << door.raw();
  door.Send("Binary inside\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  const std::string blanks(29, ' ');
  EXPECT_EQ(b.List(),
            "GOOD.ZIP     [0] GAME v1.0 - a game\r\n" + blanks + "for two players \x82t\x82\r\n"
            "PLAIN.ZIP    [0] Typed by the caller\r\n"
            "HOSTILE.ZIP  [0] ART     WORK\r\n" + blanks + "  by me\r\n"
            "BINARY.ZIP   [0] Binary inside\r\n");
  EXPECT_FALSE(Has(door.raw(), "Enter Description For GOOD.ZIP"));
  EXPECT_FALSE(Has(door.raw(), "SAUCE"));
  EXPECT_EQ(b.bbs.RecordField(ExitField16::kUploads), 7);
  EXPECT_FALSE(b.Exists("BBS/desc.qx"));
  EXPECT_FALSE(b.Exists("UPLOADS/desc.qx"));
}

// The demo's samples, on the demo whose builder ran qelmo-index: the
// archive with a FILE_ID.DIZ is listed with it, the renamed copy of a
// utility is refused.
TEST(DemoUploadContentTest, TheDemosSamplesDescribeThemselvesOrAreRefused) {
  TempDir demo;
  ASSERT_TRUE(MakeDemoBbs(demo, true));
  DoorOptions options = DemoCallerOptions(demo);
  options.environment.emplace_back("QELMO_CLAMAV_DB", demo.Path("c/CLAMAV"));
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  ASSERT_TRUE(StartUpload(door, "Z", {"stars"}, true));
  ASSERT_EQ(door.RunOnCallerLine({"sz", "STARS.ZIP", "MYLIST.ZIP"}, demo.Path("c/SAMPLES")), 0)
      << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText("Is this a Private upload for Sysop Only? Y/N>", 30000)) << door.raw();
  door.Send("N");
  ASSERT_TRUE(door.WaitForText(" taken from the archive:")) << door.raw();
  ASSERT_TRUE(Refused(door, "MYLIST.ZIP: already on the board as Utilities/LIST90H.ZIP"));
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  const std::string list = demo.Read("c/UPLOADS/FILES.BBS");
  EXPECT_TRUE(Has(list, "STARS.ZIP    [0] STARS v1.2 - a night sky for your screen\r\n" + std::string(29, ' ') +
                            "Animated, with 120 constellations\r\n"))
      << list;
  EXPECT_FALSE(Has(list, "MYLIST"));
  EXPECT_FALSE(demo.Exists("c/UPLOADS/MYLIST.ZIP"));
}

}  // namespace
}  // namespace qelmo
