// End-to-end: what a caller can never get from the real qelmo-ra, whatever
// names they type. The door's own files (the lists and their copies, lock
// and temporary files) and the files the upload check quarantined are never
// found, offered, tagged or counted; restored tape files are all cleaned up
// however later restores go; the example viewer shows only archives of the
// caller's listed areas and takes either line end. Where a download runs,
// the caller's side is real lrzsz rz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/door/door_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

constexpr const char* kPrompt = " Choice ";

// Hot keys, graphics, Zmodem through the transfer log and tape restore on
// ("cp" stands in for the tape software, restoring from ARCHIVE/ into
// TAPE/); the BBS written.
void WriteSafetyBbs(FixtureBbs& bbs) {
  bbs.config[11] = "E";
  bbs.config[17] = "cp C:\\ARCHIVE\\F$C:\\TAPE\\";
  bbs.config[18] = "E";
  bbs.protocols = "\"D\",\"Z\",\"Zmodem\",30,\"qelmo-xfer sz -b\",\"D\",95\r\n";
  bbs.Write();
}

// The area of utilities with, beside its list, every kind of file that must
// never go out: the list's copy, a lock and a temporary of a list rewrite,
// quarantined uploads; and two ordinary files, one listed and one not.
void WriteDoorAndQuarantinedFiles(const FixtureBbs& bbs, const std::string& list) {
  const TempDir& dir = bbs.dir();
  dir.Write("FILES/UTILS/FILES.BBS", list);
  dir.Write("FILES/UTILS/files.bak", list);
  dir.Write("FILES/UTILS/.qelmo.lck", "");
  dir.Write("FILES/UTILS/.qelmo-tmp.FILES.BBS.a1B2c3", list);
  dir.Write("FILES/UTILS/EVIL.EXE.VIR", Payload(4000, 7));
  dir.Write("FILES/UTILS/EVIL.EXE.V01", Payload(4100, 8));
  dir.Write("FILES/UTILS/GOOD.ZIP", Payload(6000, 1));
  dir.Write("FILES/UTILS/UNLISTED.ZIP", Payload(7000, 2));
  dir.Write("FILES/FREE/FREE.TXT", Payload(3000, 3));
  // What a restore of the list "from tape" would bring back.
  dir.Write("ARCHIVE/FILES.BBS", "a list from tape\r\n");
  dir.Write("ARCHIVE/FILES.BAK", "a list from tape\r\n");
}

::testing::AssertionResult StartTransfer(DoorProcess& door) {
  if (!door.WaitForText("Logoff after Download?")) return ::testing::AssertionFailure() << door.raw();
  door.Send("N");
  if (!door.WaitForText("Hit enter to start Download")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  return ::testing::AssertionSuccess();
}

// Answers the next "Enter Filename #" prompt with `name`.
::testing::AssertionResult TypeName(DoorProcess& door, const std::string& name) {
  if (!door.WaitForText("Enter Filename #")) return ::testing::AssertionFailure() << "no name prompt\n" << door.raw();
  door.Send(name + "\r");
  return ::testing::AssertionSuccess();
}

// A line offering one of the files that must never go out, with its size.
const std::regex kOfferedOwnFile(R"((FILES\.BBS|FILES\.BAK|EVIL\.EXE\.V..|\.QELMO)[^\r\n]*? \d+ Bytes)",
                                 std::regex::icase);

TEST(DownloadSafetyTest, OwnAndQuarantinedFilesAreNeverFoundByNameWildcardOrTape) {
  FixtureBbs bbs;
  WriteSafetyBbs(bbs);
  WriteDoorAndQuarantinedFiles(bbs, "FILES.BBS    This list\r\nGOOD.ZIP     [0] A good file\r\n");
  TempDir caller;
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("D");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(door.WaitForText("Enter Filename # 1 >")) << door.raw();
  for (const char* name : {"FILES.BBS", "files.bak", "EVIL.EXE.VIR", "evil.exe.v01", "FILES.BAK"}) {
    door.Send(std::string(name) + "\r");
    ASSERT_TRUE(door.WaitForText("End Of File Search....")) << name << "\n" << door.raw();
    ASSERT_TRUE(door.WaitForText("Enter Filename # 1 >")) << name << "\n" << door.raw();  // nothing taken
  }
  // Every file of every listed area: only the two ordinary ones of the
  // utilities are offered there (the unlisted one too), then the free area.
  door.Send("*.*\r");
  ASSERT_TRUE(door.WaitForText("Download This File?")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("Enter Filename # 2 >")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Download This File?")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(door.WaitForText("Enter Filename # 3 >")) << door.raw();
  ASSERT_TRUE(door.WaitForText("FREE.TXT")) << door.raw();
  ASSERT_TRUE(door.WaitForText("Download This File?")) << door.raw();
  door.Send("Q");
  ASSERT_TRUE(TypeName(door, ""));
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_FALSE(std::regex_search(door.raw(), kOfferedOwnFile)) << door.raw();
  EXPECT_EQ(door.raw().find("Retrieve File from Tape"), std::string::npos) << door.raw();
  EXPECT_EQ(caller.Read("GOOD.ZIP"), Payload(6000, 1));
  EXPECT_EQ(caller.Read("UNLISTED.ZIP"), Payload(7000, 2));  // unlisted files still go by name
  EXPECT_EQ(bbs.dir().Read("BBS/DL.LST"), "C:\\FILES\\UTILS\\GOOD.ZIP\r\nC:\\FILES\\UTILS\\UNLISTED.ZIP\r\n");
  // The list's own header line is never counted; the good file is.
  EXPECT_EQ(bbs.dir().Read("FILES/UTILS/FILES.BBS"), "FILES.BBS    This list\r\nGOOD.ZIP     [1] A good file\r\n");
  EXPECT_FALSE(bbs.dir().Exists("TAPE/FILES.BBS"));
  EXPECT_FALSE(bbs.dir().Exists("TAPE/FILES.BAK"));
  EXPECT_EQ(bbs.ReadBbsFile("SYSTEM.LOG").find("Tape Restore"), std::string::npos);
  EXPECT_EQ(bbs.ReadBbsFile("SYSTEM.LOG").find("EVIL"), std::string::npos);
}

TEST(DownloadSafetyTest, BrowserNeverTagsOwnOrQuarantinedFilesTheListNames) {
  FixtureBbs bbs;
  WriteSafetyBbs(bbs);
  // Entries that name the door's files (in lower case, so they are no self
  // entries) and a quarantined upload, then the one good file.
  WriteDoorAndQuarantinedFiles(bbs,
                               "files.bbs    The list itself\r\n"
                               "EVIL.EXE.VIR A quarantined upload\r\n"
                               "files.bak    The list's copy\r\n"
                               "GOOD.ZIP     [0] A good file\r\n");
  TempDir caller;
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("LA");
  ASSERT_TRUE(door.WaitForText("End of List...")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" RemTime:")) << door.raw();
  ASSERT_TRUE(door.WaitForText(";1H")) << door.raw();
  // T on each row, then down a row ("B", the end of a cursor-down sequence).
  door.Send("TBTBTBT");
  ASSERT_TRUE(door.WaitForText(" Tags: 1 ")) << door.raw();
  door.Send("D");
  ASSERT_TRUE(door.WaitForText("Choose Your Download Protocol")) << door.raw();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(door.WaitForText("Download Tagged files? Y/N>")) << door.raw();
  door.Send("Y");
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  EXPECT_EQ(bbs.dir().Read("BBS/dl.lst"), "C:\\FILES\\UTILS\\GOOD.ZIP\r\n");
  EXPECT_EQ(caller.Read("GOOD.ZIP"), Payload(6000, 1));
  EXPECT_FALSE(caller.Exists("FILES.BBS"));
  EXPECT_FALSE(caller.Exists("files.bak"));
  EXPECT_FALSE(caller.Exists("EVIL.EXE.VIR"));
  // The entries of the door's files show no size: they are never there.
  EXPECT_TRUE(std::regex_search(door.raw(), std::regex("files\\.bbs +(\x1b\\[[0-9;]*m)* OFFLINE"))) << door.raw();
}

TEST(DownloadSafetyTest, NameSearchAndNewFilesNeverShowOwnOrQuarantinedFiles) {
  FixtureBbs bbs;
  WriteSafetyBbs(bbs);
  WriteDoorAndQuarantinedFiles(bbs,
                               "files.bbs    The list itself\r\n"
                               "EVIL.EXE.VIR A quarantined upload\r\n"
                               "evil.exe.v01 Another\r\n"
                               "GOOD.ZIP     [0] A good file\r\n");
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("N");
  ASSERT_TRUE(door.WaitForText("Check For New Files From [")) << door.raw();
  door.Send("01-01-00\r");
  ASSERT_TRUE(door.WaitForText("GOOD.ZIP")) << door.raw();
  ASSERT_TRUE(door.WaitForText("End Of List.....")) << door.raw();
  ASSERT_TRUE(door.WaitForText(" RemTime:")) << door.raw();
  door.Send("Q");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  const std::string new_files = door.raw();
  door.Send("S");
  ASSERT_TRUE(door.WaitForText("Enter Filename to Search For >")) << door.raw();
  door.Send("*.*\r");
  ASSERT_TRUE(door.WaitForText("End of Search...")) << door.raw();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);

  const std::string search = door.raw().substr(new_files.size());
  for (const char* name : {"FILES.BBS", "files.bbs", "files.bak", "EVIL", "evil", ".qelmo"}) {
    EXPECT_EQ(new_files.find(name), std::string::npos) << name << "\n" << new_files;
    EXPECT_EQ(search.find(name), std::string::npos) << name << "\n" << search;
  }
  EXPECT_NE(search.find("GOOD.ZIP"), std::string::npos) << search;
  EXPECT_NE(search.find("UNLISTED.ZIP"), std::string::npos) << search;
  EXPECT_NE(search.find("FREE.TXT"), std::string::npos) << search;
}

// Asks for a restore of `name` at the next name prompt and waits for its
// outcome.
::testing::AssertionResult Restore(DoorProcess& door, const std::string& name, const std::string& outcome) {
  if (auto typed = TypeName(door, name); !typed) return typed;
  if (!door.WaitForText("Retrieve File from Tape Drive Y/N ? ")) return ::testing::AssertionFailure() << door.raw();
  door.Send("Y");
  if (!door.WaitForText(outcome)) return ::testing::AssertionFailure() << name << ": no " << outcome << "\n" << door.raw();
  if (!door.WaitForText("Hit Enter To Continue...")) return ::testing::AssertionFailure() << door.raw();
  door.Send("\r");
  return ::testing::AssertionSuccess();
}

constexpr const char* kRestored = "Re-Enter Filename, Restore Was successful";
constexpr const char* kNotOnTape = "File not found on Tape!";

// Three listed files, two of them on the "tape".
void WriteTapeBbs(FixtureBbs& bbs) {
  WriteSafetyBbs(bbs);
  bbs.dir().Write("FILES/UTILS/FILES.BBS",
                  "OLD.ZIP      [2] Only on tape\r\n"
                  "GONE.ZIP     [0] Listed, lost\r\n"
                  "OLD2.ZIP     [0] Also on tape\r\n");
  bbs.dir().Write("ARCHIVE/OLD.ZIP", Payload(7000, 5));
  bbs.dir().Write("ARCHIVE/OLD2.ZIP", Payload(3000, 6));
}

TEST(DownloadSafetyTest, FailedRestoreAfterAGoodOneStillCleansUpEveryRestoredFile) {
  FixtureBbs bbs;
  WriteTapeBbs(bbs);
  TempDir caller;
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("D");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(Restore(door, "OLD", kRestored));
  ASSERT_TRUE(Restore(door, "GONE", kNotOnTape));
  EXPECT_EQ(bbs.ReadBbsFile("temp.lst"), "OLD.ZIP\r\n");
  ASSERT_TRUE(Restore(door, "OLD2", kRestored));
  EXPECT_TRUE(bbs.dir().Exists("TAPE/OLD.ZIP"));
  EXPECT_TRUE(bbs.dir().Exists("TAPE/OLD2.ZIP"));
  ASSERT_TRUE(TypeName(door, "OLD"));
  ASSERT_TRUE(door.WaitForText("Combined Transfer Size")) << door.raw();
  ASSERT_TRUE(TypeName(door, ""));
  ASSERT_TRUE(StartTransfer(door));
  EXPECT_EQ(door.RunOnCallerLine({"rz", "-b"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(caller.Read("OLD.ZIP"), Payload(7000, 5));
  EXPECT_FALSE(bbs.dir().Exists("TAPE/OLD.ZIP"));
  EXPECT_FALSE(bbs.dir().Exists("TAPE/OLD2.ZIP"));
  EXPECT_FALSE(bbs.BbsFileExists("temp.lst"));
}

TEST(DownloadSafetyTest, AbandonedRequestAfterAFailedRestoreStillCleansUpAtTheMenu) {
  FixtureBbs bbs;
  WriteTapeBbs(bbs);
  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("D");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("Z");
  ASSERT_TRUE(Restore(door, "OLD", kRestored));
  ASSERT_TRUE(Restore(door, "GONE", kNotOnTape));
  ASSERT_TRUE(TypeName(door, ""));  // the caller gives up: back to the menu
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_FALSE(bbs.dir().Exists("TAPE/OLD.ZIP"));
  EXPECT_FALSE(bbs.BbsFileExists("temp.lst"));
  EXPECT_TRUE(bbs.dir().Exists("ARCHIVE/OLD.ZIP"));
}

// A fresh copy of the demo BBS in `demo`/c.
void MakeDemo(const TempDir& demo) {
  const std::string command = std::string("python3 ") + QELMO_SOURCE_DIR + "/demo/make_demo.py " + demo.Path("c");
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// V, a name, and the viewer's answer up to its last prompt.
::testing::AssertionResult View(DoorProcess& door, const std::string& typed) {
  door.Send("V");
  if (!door.WaitForText("Archive to view")) return ::testing::AssertionFailure() << door.raw();
  door.Send(typed);
  if (!door.WaitForText("Press Enter to return to Qelmo")) return ::testing::AssertionFailure() << typed << "\n" << door.raw();
  return ::testing::AssertionSuccess();
}

TEST(DemoViewerSafetyTest, ShowsOnlyArchivesOfTheCallersListedAreas) {
  TempDir demo;
  MakeDemo(demo);
  std::string drop = demo.Read("c/BBS/DORINFO1.DEF");
  drop.replace(drop.find("COM0"), 4, "COM1");
  demo.Write("c/BBS/DORINFO1.DEF", drop);
  // A quarantined archive in an area the caller may see.
  demo.Write("c/FILES/UTILS/PKZ204G.ZIP.VIR", demo.Read("c/FILES/UTILS/PKZ204G.ZIP"));
  DoorOptions options;
  options.dszlog = demo.Path("c/BBS/DSZLOG.TXT");
  // A value the door inherits never reaches the viewer.
  options.environment.emplace_back("QELMO_VIEW_AREAS", demo.Path("c/FILES/SYSOP"));
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), options);
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();

  struct Case {
    const char* typed;
    const char* shown;  // "" when the archive must not be shown
  };
  const Case cases[] = {
      {"BACKUP.ZIP\r", ""},         // the sysop area: level 100, the caller has 50
      {"nodelist\r", ""},           // members only: flag B1, which the caller lacks
      {"PKZ204G.ZIP.VIR\r", ""},    // quarantined
      {"pkz204g\r\n", "PKZIP.DOC"},  // an area the caller may list; CR LF is one line end
  };
  for (const Case& c : cases) {
    const size_t from = door.raw().size();
    ASSERT_TRUE(View(door, c.typed));
    const std::string shown = door.raw().substr(from);
    if (*c.shown != '\0') {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << c.typed << "\n" << shown;
    } else {
      EXPECT_NE(shown.find("is not in the file areas."), std::string::npos) << c.typed << "\n" << shown;
      EXPECT_EQ(shown.find("Archive:"), std::string::npos) << c.typed << "\n" << shown;
    }
    // The LF after a CR did not answer the last prompt: the viewer waits.
    EXPECT_EQ(door.ReadFor(300).find("Choice"), std::string::npos) << c.typed;
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  }
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.raw().find("QELMO.CNF"), std::string::npos) << door.raw();
  EXPECT_EQ(door.raw().find("NODELIST.TXT"), std::string::npos) << door.raw();
}

TEST(DemoViewerSafetyTest, LocalModeEnterEndsTheNameAndTheViewer) {
  TempDir demo;
  MakeDemo(demo);
  DoorOptions options;
  options.local_pty = true;  // the demo caller is on COM0: the sysop's terminal
  options.dszlog = demo.Path("c/BBS/DSZLOG.TXT");
  DoorProcess door(demo.Path("c"), demo.Path("c/BBS"), options);
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  // Enter on the local terminal arrives as LF.
  ASSERT_TRUE(View(door, "pkz204g\r"));
  EXPECT_NE(door.raw().find("PKZIP.DOC"), std::string::npos) << door.raw();
  door.Send("\r");
  // The menu's prompt shows once the door has taken the terminal back and
  // dropped the keys typed ahead: the key typed at it is taken.
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  door.Send("R");
  EXPECT_TRUE(door.WaitForText("Returning to")) << door.raw();
  EXPECT_EQ(door.WaitForExit(), 0);
}

}  // namespace
}  // namespace qelmo
