// End-to-end: the programs the door starts (here through the archive viewer,
// key V at the main menu) against the ways a door is started and ended: an
// inherited ignored SIGCHLD, SIGTERM and SIGINT to the door, a caller who
// hangs up mid-run, a program file planted in the current directory, and a
// real lrzsz pair talking across the caller's line.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/door/door_harness.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrompt = " Choice ";




// Installed, the door is in PREFIX/bin and its helpers in
// PREFIX/libexec/qelmo: that directory, and only it, goes before the PATH
// the door was given, so the sysop's own programs earlier in PATH than
// /usr/bin stay the ones that run.
TEST(DoorChildrenTest, AnInstalledDoorPutsOnlyItsHelperDirectoryFirstOnThePath) {
  TempDir prefix;
  const std::string door_dir = prefix.MakeDir("usr/bin");
  const std::string helper_dir = prefix.MakeDir("usr/libexec/qelmo");
  fs::copy_file(std::string(QELMO_BIN_DIR) + "/qelmo-ra", door_dir + "/qelmo-ra");
  for (const char* helper : {"qelmo-xfer", "scan", "zzap"}) {
    fs::copy_file(std::string(QELMO_BIN_DIR) + "/" + helper, helper_dir + "/" + helper);
  }
  TempDir bin;
  const std::string sysop_bin = bin.MakeDir("sysop-bin");  // the sysop's own sz, clamscan...
  const std::string seen = bin.Path("path.txt");
  FixtureBbs bbs;
  bbs.config[4] = WriteScript(bin, "viewer", "printf '%s' \"$PATH\" > '" + seen + "'\nexit 0\n");
  bbs.Write();
  DoorOptions options;
  options.bin_dir = door_dir;
  options.environment = {{"PATH", sysop_bin + ":/usr/bin:/bin"}};
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("V");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(ReadWholeFile(seen), fs::canonical(helper_dir).string() + ":" + sysop_bin + ":/usr/bin:/bin");
}

TEST(DoorChildrenTest, InheritedIgnoredChildSignalStillGivesRealExitCodes) {
  TempDir bin;
  const std::string marker = bin.Path("ran.txt");
  FixtureBbs bbs;
  bbs.config[4] = WriteScript(bin, "viewer", "echo ran > '" + marker + "'\nexit 0\n");
  bbs.Write();
  DoorOptions options;
  options.ignore_child_signal = true;
  options.block_signals = true;
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("V");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();  // back at the menu
  EXPECT_EQ(ReadWholeFile(marker), "ran\n");
  // With the kernel reaping children itself the viewer looked missing.
  EXPECT_EQ(door.StderrText().find("Bad command or file name"), std::string::npos) << door.StderrText();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// The door ends, and the program running at that moment ends with it, for
// each way the call can go away while the viewer runs.
TEST(DoorChildrenTest, SignalOrHangUpWhileAProgramRunsEndsBoth) {
  enum class End { kTerm, kInt, kHangUp };
  for (End how : {End::kTerm, End::kInt, End::kHangUp}) {
    TempDir bin;
    const std::string pid_file = bin.Path("viewer.pid");
    FixtureBbs bbs;
    bbs.config[4] = WriteScript(bin, "viewer", "echo $$ > '" + pid_file + "'\nexec sleep 60\n");
    bbs.Write();
    DoorProcess door(bbs, DoorOptions{});
    ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
    door.Send("V");
    const pid_t viewer = WaitForPidFile(pid_file);
    ASSERT_GT(viewer, 0);
    if (how == End::kTerm) door.Signal(SIGTERM);
    if (how == End::kInt) door.Signal(SIGINT);
    if (how == End::kHangUp) door.HangUp();
    // A generous bound: without the fix the door waits the full minute.
    EXPECT_NE(door.WaitForExit(30000), -1) << static_cast<int>(how);
    EXPECT_TRUE(ProcessGone(viewer)) << static_cast<int>(how);
    EXPECT_EQ(door.StderrText().find("Bad command"), std::string::npos) << door.StderrText();
  }
}

TEST(DoorChildrenTest, ScannerBesideTheDoorRunsAndPlantedFilesDoNot) {
  // A copy of the door in a directory of its own, with our `scan` beside it.
  TempDir install;
  const std::string door_copy = install.Path("qelmo-ra");
  fs::copy_file(fs::path(QELMO_BIN_DIR) / "qelmo-ra", door_copy);
  chmod(door_copy.c_str(), 0755);
  const std::string seen = install.Path("scan-path.txt");
  WriteScript(install, "scan", "printf '%s' \"$PATH\" > '" + seen + "'\n");

  FixtureBbs bbs;
  bbs.config[4] = "Scan.exe";
  bbs.Write();
  // Files a caller could have left in the directory programs run in.
  const std::string planted = bbs.dir().Path("pwned.txt");
  for (const char* name : {"BBS/Scan.exe", "BBS/scan", "BBS/SCAN.BAT"}) {
    WriteScript(bbs.dir(), name, "touch '" + planted + "'\n");
  }
  bbs.dir().Write("BBS/ZMODEM.BAT", "@echo off\r\n" + planted + "\r\n");

  DoorOptions options;
  options.bin_dir = install.path();
  options.environment.emplace_back("PATH", ".:/usr/bin:/bin");
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("V");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(ReadWholeFile(seen), install.path() + ":/usr/bin:/bin");
  EXPECT_FALSE(fs::exists(planted));
}

TEST(DoorChildrenTest, InterpreterMessagesStayOffTheCallersLine) {
  // A door whose stderr is the caller's terminal: "Bad command or file
  // name" for a viewer that is not there must not reach the caller.
  FixtureBbs bbs;
  bbs.config[4] = "NOVIEWER.EXE";
  bbs.Write();
  DoorOptions options;
  options.caller_link = DoorOptions::CallerLink::kStdioPty;
  options.stderr_on_line = true;
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("V");
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.raw().find("Bad command"), std::string::npos) << door.raw();
}

TEST(DoorChildrenTest, InterruptRestoresTheSysopsTerminal) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) {
    FixtureBbs bbs;
    bbs.drop_lines[3] = "COM0";  // local mode: the door owns the terminal
    bbs.Write();
    DoorOptions options;
    options.local_pty = true;
    DoorProcess door(bbs, options);
    ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
    termios modes{};
    ASSERT_TRUE(door.TerminalModes(&modes));
    ASSERT_EQ(modes.c_lflag & ICANON, 0u) << "the door runs the terminal raw";
    door.Signal(sig);
    EXPECT_NE(door.WaitForExit(), -1) << sig;
    ASSERT_TRUE(door.TerminalModes(&modes));
    EXPECT_NE(modes.c_lflag & ICANON, 0u) << sig;
    EXPECT_NE(modes.c_lflag & ECHO, 0u) << sig;
  }
}

TEST(DoorChildrenTest, SysopShellOwnsTheTerminalWhileItRuns) {
  // The shell runs in a process group of its own; it must still be able to
  // read the sysop's keys (a background group would be stopped instead).
  // The first line is typed the moment the hand-over screen shows, before
  // the shell has started: the door has left raw mode by then, so the line
  // still ends in LF. The second is typed once the shell says it runs.
  TempDir bin;
  const std::string got = bin.Path("got.txt");
  FixtureBbs bbs;
  bbs.drop_lines[3] = "COM0";
  bbs.Write();
  DoorOptions options;
  options.local_pty = true;
  options.environment.emplace_back(
      "SHELL", WriteScript(bin, "shell",
                           "read first\necho 'shell <ready>'\nread second\n"
                           "echo \"$first|$second\" > '" + got + "'\n"));
  DoorProcess door(bbs, options);
  ASSERT_TRUE(door.WaitForText("Choice")) << door.raw();
  door.Send("\x1bj");  // Alt-J
  ASSERT_TRUE(door.WaitForText("EXIT to Return to Qelmo")) << door.raw();
  door.Send("typed by the sysop\r");
  ASSERT_TRUE(door.WaitForText("shell <ready>")) << door.raw();
  door.Send("and once it runs\r");
  ASSERT_TRUE(door.WaitForText("waiting!")) << door.raw();  // "...returned from DOS, thanks for waiting!"
  EXPECT_EQ(ReadWholeFile(got), "typed by the sysop|and once it runs\n");
  door.Send("g");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(DoorChildrenTest, RealZmodemPairAcrossTheCallersLine) {
  // The door hands the line to rz; the caller's terminal program is sz.
  FixtureBbs bbs;
  bbs.config[4] = "rz";
  bbs.Write();
  TempDir caller;
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += static_cast<char>((i * 31 + 7) & 0xFF);
  caller.Write("SENT.BIN", payload);

  DoorProcess door(bbs, DoorOptions{});
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.raw();
  door.Send("V");
  EXPECT_EQ(door.RunOnCallerLine({"sz", "SENT.BIN"}, caller.path()), 0) << door.CallerStderr();
  ASSERT_TRUE(door.WaitForText(kPrompt)) << door.StderrText();
  EXPECT_TRUE(bbs.ReadBbsFile("SENT.BIN") == payload);
  door.Send("R");
  EXPECT_EQ(door.WaitForExit(), 0);
}

}  // namespace
}  // namespace qelmo
