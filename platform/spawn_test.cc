/*
 * Starts real children through Spawn, mostly small shell scripts written into a temporary
 * directory, and checks what the parent learns about them. A test fills SpawnOptions, starts the
 * child into a ChildProcess and then reads its end through Reap, end_signal or usage. The
 * remaining checks cover failed starts, the descriptors a child sees, the destructor ending a
 * running child, and WaitForChildOr sleeping on a pipe and the child together.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

// Options not set here keep their defaults, so the child leads its own process group and shares
// the test's standard descriptors.
SpawnOptions Program(const std::string& path, std::vector<std::string> argv) {
  SpawnOptions o;
  o.program = path;
  o.argv = std::move(argv);
  return o;
}

TEST(SpawnTest, ExitCodesAndSignalsComeBack) {
  TempDir dir;
  // Reap gives 143 both for "exit 143" and for death by SIGTERM (128 + 15), so end_signal is
  // needed to tell the two apart.
  struct Case {
    std::string body;
    int code;
    int signal;
  } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"exit 143", 143, 0}, {"kill -TERM $$", 128 + SIGTERM, SIGTERM}};
  for (const Case& c : cases) {
    const std::string script = WriteScript(dir, "s", c.body + "\n");
    ChildProcess child;
    int err = 0;
    ASSERT_TRUE(Spawn(Program(script, {"s"}), &child, &err)) << err;
    EXPECT_EQ(child.Reap(), c.code) << c.body;
    EXPECT_EQ(child.end_signal(), c.signal) << c.body;  // 143 exited, it was no SIGTERM
  }
}

TEST(SpawnTest, AProgramThatCannotStartIsReportedWithItsErrno) {
  TempDir dir;
  const std::string plain = dir.Write("plain", "not a program");  // no execute bit
  struct Case {
    SpawnOptions options;
    int err;
  } cases[] = {
      {Program(dir.Path("missing"), {"missing"}), ENOENT},
      {Program(plain, {"plain"}), EACCES},
  };
  // The program itself exists, so the ENOENT expected below can come only from entering the
  // missing working directory.
  SpawnOptions bad_dir = Program("/bin/true", {"true"});
  bad_dir.working_dir = dir.Path("no-such-dir");
  for (const Case& c : cases) {
    ChildProcess child;
    int err = 0;
    EXPECT_FALSE(Spawn(c.options, &child, &err));
    EXPECT_EQ(err, c.err) << c.options.program;
    // A failed start must leave no child behind that a caller could signal or wait for.
    EXPECT_FALSE(child.running());
  }
  ChildProcess child;
  int err = 0;
  EXPECT_FALSE(Spawn(bad_dir, &child, &err));
  EXPECT_EQ(err, ENOENT);
}

TEST(SpawnTest, StandardDescriptorsAreTheOnesGivenAndNoOtherReachesTheChild) {
  TempDir dir;
  int leaked = open("/dev/null", O_RDONLY);  // no O_CLOEXEC: must not reach the child
  ASSERT_GE(leaked, 0);
  const std::string out = dir.Path("out");
  int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out_fd, 0);
  // Input is /dev/null, so read fails at once and "eof" is printed. Output and errors share one
  // open file and its offset, so the lines land in the order they were written.
  const std::string script = WriteScript(
      dir, "s", "read line || echo eof\nls /proc/self/fd | wc -l\necho err >&2\n");
  SpawnOptions o = Program(script, {"s"});
  o.stdin_fd = kDevNull;
  o.stdout_fd = out_fd;
  o.stderr_fd = out_fd;
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(o, &child, &err)) << err;
  EXPECT_EQ(child.Reap(), 0);
  close(out_fd);
  close(leaked);
  // 0, 1, 2 and the descriptor ls itself opens on /proc/self/fd.
  EXPECT_EQ(dir.Read("out"), "eof\n4\nerr\n");
}

TEST(SpawnTest, AnOwnerThatGoesAwayTakesItsChildWithIt) {
  TempDir dir;
  // exec keeps the process id, so the number the shell wrote is also that of the sleep.
  const std::string script = WriteScript(dir, "s", "echo $$ > " + dir.Path("pid") + "\nexec sleep 300\n");
  pid_t pid = -1;
  {
    ChildProcess child;
    int err = 0;
    ASSERT_TRUE(Spawn(Program(script, {"s"}), &child, &err)) << err;
    // Waiting for the file proves the script was running before its owner leaves the scope.
    pid = WaitForPidFile(dir.Path("pid"));
    ASSERT_EQ(pid, child.pid());
  }
  EXPECT_TRUE(ProcessGone(pid));
}

TEST(SpawnTest, TheCpuBoundEndsABusyChild) {
  TempDir dir;
  // The loop uses shell builtins, so the CPU time is charged to the child itself, the process that
  // carries the limit.
  const std::string script = WriteScript(dir, "s", "while :; do :; done\n");
  SpawnOptions o = Program(script, {"s"});
  o.cpu_seconds = 1;
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(o, &child, &err)) << err;
  EXPECT_EQ(child.Reap(), 128 + SIGXCPU);
  const struct rusage& used = child.usage();
  // Microseconds are summed before the division: 980000 user and 30000 system give 1010 ms.
  const long long used_ms = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000LL +
                            (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
  EXPECT_GE(used_ms, 500);  // the CPU it spent is kept
}

// The wait wakes for the caller's descriptor while the child runs, and for
// the child's end once nothing else is ready.
TEST(SpawnTest, TheWaitWakesForADescriptorOrTheChildsEnd) {
  TempDir dir;
  PipeFds out;
  ASSERT_TRUE(MakePipe(&out));
  const std::string script = WriteScript(dir, "s", "echo ready\nread line\nexit 0\n");
  PipeFds in;
  ASSERT_TRUE(MakePipe(&in));
  SpawnOptions o = Program(script, {"s"});
  o.stdin_fd = in.read_end.get();
  o.stdout_fd = out.write_end.get();
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(o, &child, &err)) << err;
  // The child has its own copies by now. Dropping ours leaves the child as the holder of these two
  // pipe ends.
  out.write_end.reset();
  in.read_end.reset();
  struct pollfd fd = {out.read_end.get(), POLLIN, 0};
  // The script blocks in read after "ready", so the pipe is the one thing that can end this
  // unlimited wait.
  ASSERT_EQ(WaitForChildOr(child, &fd, 1, -1), 1);
  EXPECT_TRUE(fd.revents & POLLIN);
  EXPECT_FALSE(child.Ended());  // it waits for its line
  in.write_end.reset();         // end of its input: it exits
  while (!child.Ended()) ASSERT_GE(WaitForChildOr(child, nullptr, 0, -1), 0);
  // Ended leaves the child a zombie, so its exit code can still be collected here.
  EXPECT_EQ(child.Reap(), 0);
}

}  // namespace
}  // namespace qelmo
