/*
 * Runs SpawnAndWait on small shell scripts and checks the exit code, the processes left over and
 * the state of the descriptors. The scripts report through files in the fixture's scratch
 * directory, which a test reads after the run or waits for during it. Tests that install signal
 * handlers or change standard descriptors do so inside EXPECT_EXIT, in a process of their own, so
 * nothing leaks into the other tests; the verdict comes back as an exit code.
 */
#include "platform/process_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_command.h"
#include "platform/signals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

// Scripts in a scratch directory, run by their host path.
class ProcessControlTest : public ::testing::Test {
 protected:
  // Adds the interpreter line and the execute permission, without which the file could not be
  // started by its path.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.Write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // The number in a file a script wrote, once it is there (the script runs
  // concurrently; this only waits, it asserts nothing about time).
  pid_t WaitForPidFile(const std::string& name) { return qelmo::WaitForPidFile(dir_.Path(name)); }

  TempDir dir_;
};



// A background grandchild stands for a driver's helper: it is in the
// child's group and must end with it.
constexpr char kChildWithHelper[] =
    "sleep 60 &\necho $! > helper.pid\necho $$ > child.pid\nwait\n";

TEST_F(ProcessControlTest, HangUpSignalEndsTheWholeGroupAtOnce) {
  // The child itself signals the door ($PPID), as a BBS would.
  const std::string script = Script(
      "busy", std::string("cd '") + dir_.path() + "'\nsleep 60 &\necho $! > helper.pid\nkill -TERM $PPID\nwait\n");
  // The process forked for this statement plays the door, so it is the $PPID that the script
  // signals. It exits with 0 only if the code is 143, the signal was noted and the helper is gone.
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        const int code = SpawnAndWait(script, {script}, Attach::kLocal, -1);
        const pid_t helper = WaitForPidFile("helper.pid");
        std::_Exit(code == 128 + SIGTERM && HangupSignalled() && helper > 0 && ProcessGone(helper) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Whichever signal reaches the door, the child's group is sent SIGTERM, so the code is 143 in all
// three rounds.
TEST_F(ProcessControlTest, InterruptQuitAndHangUpTakeTheSamePath) {
  for (const char* sig : {"INT", "QUIT", "HUP"}) {
    const std::string script = Script("busy", std::string("kill -") + sig + " $PPID\nsleep 60\n");
    EXPECT_EXIT(
        {
          InstallSignalHandlers();
          const int code = SpawnAndWait(script, {script}, Attach::kLocal, -1);
          std::_Exit(code == 128 + SIGTERM && HangupSignalled() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << sig;
  }
}

TEST_F(ProcessControlTest, CallerHangUpEndsTheChildsGroup) {
  const std::string script = Script("busy", std::string("cd '") + dir_.path() + "'\n" + kChildWithHelper);
  int sv[2];
  // Close-on-exec keeps sv[1] out of the child. A copy left open there would hold the line up
  // after the test closes its own.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::thread hang_up([&] {
    // The script writes child.pid after helper.pid, so once this returns the helper is running and
    // its number is on disk.
    WaitForPidFile("child.pid");
    close(sv[1]);  // the caller drops the line
  });
  const int code = SpawnAndWait(script, {script}, Attach::kCaller, sv[0]);
  hang_up.join();
  EXPECT_EQ(code, 128 + SIGTERM);
  const pid_t helper = WaitForPidFile("helper.pid");
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ProcessGone(helper));
  close(sv[0]);
}

TEST_F(ProcessControlTest, DroppedLineEndsTheChildAndAChildIgnoringTermIsKilled) {
  // The shell and its sleep both ignore SIGTERM, so only SIGKILL ends them.
  const std::string script = Script("stubborn", "trap '' TERM\nsleep 60\n");
  std::atomic<int> asked{0};
  ChildOptions options;
  // False at the first check and true at the second, about a second later. SIGTERM then has no
  // effect, and after the three seconds of grace SIGKILL gives 128 + 9 = 137. The count stays at 2
  // because the line is not asked about once the end has begun.
  options.line_dropped = [&] { return ++asked >= 2; };
  EXPECT_EQ(SpawnAndWait(script, {script}, options), 128 + SIGKILL);
  EXPECT_EQ(asked.load(), 2);
}

TEST_F(ProcessControlTest, LineCheckThatThrowsEndsTheChildFirst) {
  const std::string script = Script("busy", std::string("cd '") + dir_.path() + "'\n" + kChildWithHelper);
  ChildOptions options;
  // The line drops once the helper is running.
  options.line_dropped = [this]() -> bool {
    // Throwing earlier could end the script before it had a helper to leave behind.
    if (!dir_.Exists("child.pid")) return false;
    throw std::runtime_error("carrier lost");
  };
  // By the time the exception arrives here the group must be dead already, which the checks below
  // confirm.
  EXPECT_THROW(SpawnAndWait(script, {script}, options), std::runtime_error);
  const pid_t child = WaitForPidFile("child.pid");
  const pid_t helper = WaitForPidFile("helper.pid");
  EXPECT_TRUE(child > 0 && ProcessGone(child));
  EXPECT_TRUE(helper > 0 && ProcessGone(helper));
}

TEST_F(ProcessControlTest, ChildRunsInItsOwnGroupWithBlockingDescriptorsAndNoInput) {
  // Field 5 of /proc/PID/stat is the process group; fdinfo's flags are octal.
  const std::string script = Script(
      "look", std::string("cd '") + dir_.path() + "'\n" +
                  "echo $$ > me.txt\n"
                  "cut -d' ' -f5 /proc/$$/stat > group.txt\n"
                  "readlink /proc/$$/fd/0 > stdin.txt\n"
                  "grep '^flags' /proc/$$/fdinfo/1 | tr -dc 0-7 > stdout_flags.txt\n");
  EXPECT_EXIT(
      {
        int p[2];
        if (pipe(p) != 0) std::_Exit(2);
        dup2(p[1], STDOUT_FILENO);
        fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        const int code = SpawnAndWait(script, {script}, Attach::kLocalNoInput, -1);
        const bool restored = (fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) != 0;
        std::_Exit(code == 0 && restored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string me = dir_.Read("me.txt");
  // Both files end in a newline, so the texts can be compared as they are. Equal numbers mean that
  // the script's process ID is also its group ID.
  EXPECT_EQ(dir_.Read("group.txt"), me);  // group leader of its own group
  EXPECT_NE(std::atoi(me.c_str()), getpgrp());
  EXPECT_EQ(dir_.Read("stdin.txt"), "/dev/null\n");
  // Base 8, as fdinfo prints the flags in octal.
  const long flags = std::strtol(dir_.Read("stdout_flags.txt").c_str(), nullptr, 8);
  EXPECT_EQ(flags & O_NONBLOCK, 0) << flags;
}

TEST_F(ProcessControlTest, DriverMessagesNeverReachTheCallerThroughStderr) {
  // A door on stdio with stderr on the caller's line too.
  const std::string script = Script("driver", "echo status-line >&2\necho data\n");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  EXPECT_EXIT(
      {
        dup2(sv[0], STDERR_FILENO);
        std::_Exit(SpawnAndWait(script, {script}, Attach::kCaller, sv[0]));
      },
      ::testing::ExitedWithCode(0), "");
  // The last copy of this end has to go before the loop below, or read would wait for more data
  // instead of reporting the end.
  close(sv[0]);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = read(sv[1], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(got, "data\n");
  close(sv[1]);
}

TEST_F(ProcessControlTest, InheritedIgnoredChildSignalStillGivesRealExitCodes) {
  // A BBS that starts the door with SIGCHLD ignored and signals blocked.
  const std::string script = Script("three", "exit 3\n");
  EXPECT_EXIT(
      {
        signal(SIGCHLD, SIG_IGN);
        sigset_t blocked;
        sigfillset(&blocked);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        InstallSignalHandlers();
        sigset_t now;
        sigprocmask(SIG_SETMASK, nullptr, &now);
        if (sigismember(&now, SIGTERM) || sigismember(&now, SIGCHLD)) std::_Exit(100);
        DosCommandInterpreter interpreter([](std::string_view) {});
        std::_Exit(interpreter.Run(script, Attach::kLocal));
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(EnvironmentWithTest, ReplacesOrAddsOneVariable) {
  setenv("QELMO_TEST_ENV_X", "old", 1);
  std::vector<std::string> env = EnvironmentWith("QELMO_TEST_ENV_X", "new");
  int found = 0;
  for (const std::string& e : env) {
    if (e.rfind("QELMO_TEST_ENV_X=", 0) == 0) {
      ++found;
      EXPECT_EQ(e, "QELMO_TEST_ENV_X=new");
    }
    EXPECT_NE(e.rfind("QELMO_TEST_ENV_XY=", 0), 0u);
  }
  // One entry means that the old value was replaced, not left beside the new one.
  EXPECT_EQ(found, 1);
  unsetenv("QELMO_TEST_ENV_X");
  env = EnvironmentWith("QELMO_TEST_ENV_X", "added");
  // With the variable unset there is no entry to replace, so the new one is appended and is the
  // last.
  EXPECT_EQ(env.back(), "QELMO_TEST_ENV_X=added");
}

}  // namespace
}  // namespace qelmo
