#include "platform/child_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

SpawnOptions Program(const std::string& path, std::vector<std::string> argv) {
  SpawnOptions o;
  o.program = path;
  o.argv = std::move(argv);
  return o;
}

bool Always() { return true; }

TEST(ChildWaitTest, EndingTheGroupEndsTheChildAndWhatItStarted) {
  TempDir dir;
  const std::string script = WriteScript(
      dir, "s", "trap '' TERM\nsleep 300 &\necho $! > " + dir.Path("pid") + "\nwait\n");
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(Program(script, {"s"}), &child, &err)) << err;
  const pid_t grandchild = WaitForPidFile(dir.Path("pid"));
  ASSERT_GT(grandchild, 0);
  ChildWaitOptions ending;
  ending.end_requested = Always;
  ending.grace_ms = 50;
  const ChildWaitResult waited = WaitForChild(child, ending);
  EXPECT_EQ(waited.last_signal, SIGKILL);  // TERM is ignored by the script
  EXPECT_EQ(waited.code, 128 + SIGKILL);
  EXPECT_TRUE(ProcessGone(grandchild));
}

TEST(ChildWaitTest, OutputIsReadToTheEndAndTheExitCodeComesBack) {
  TempDir dir;
  const std::string script = WriteScript(dir, "s", "echo one\necho two >&2\nexit 7\n");
  PipeFds out;
  ASSERT_TRUE(MakePipe(&out));
  SpawnOptions o = Program(script, {"s"});
  o.stdout_fd = out.write_end.get();
  o.stderr_fd = out.write_end.get();
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(o, &child, &err)) << err;
  out.write_end.reset();
  std::string seen;
  ChildWaitOptions wait;
  wait.outputs.push_back({out.read_end.get(), [&](std::string_view piece) {
                            seen.append(piece);
                            return true;
                          }});
  wait.read_until_closed = true;
  const ChildWaitResult waited = WaitForChild(child, wait);
  EXPECT_EQ(waited.code, 7);
  EXPECT_EQ(waited.last_signal, 0);
  EXPECT_EQ(waited.stop, ChildStop::kNone);
  EXPECT_EQ(seen, "one\ntwo\n");
}

TEST(ChildWaitTest, TheTimeLimitAndARefusingSinkStopTheChild) {
  TempDir dir;
  const std::string sleeper = WriteScript(dir, "sleeper", "exec sleep 300\n");
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(Program(sleeper, {"sleeper"}), &child, &err)) << err;
  ChildWaitOptions limited;
  limited.time_limit_ms = 100;
  ChildWaitResult waited = WaitForChild(child, limited);
  EXPECT_EQ(waited.stop, ChildStop::kTimeLimit);
  EXPECT_EQ(waited.code, 128 + SIGKILL);

  const std::string talker = WriteScript(dir, "talker", "while :; do echo more; done\n");
  PipeFds out;
  ASSERT_TRUE(MakePipe(&out));
  SpawnOptions o = Program(talker, {"talker"});
  o.stdout_fd = out.write_end.get();
  ASSERT_TRUE(Spawn(o, &child, &err)) << err;
  out.write_end.reset();
  int pieces = 0;
  ChildWaitOptions refusing;
  refusing.outputs.push_back({out.read_end.get(), [&](std::string_view) { return ++pieces < 3; }});
  waited = WaitForChild(child, refusing);
  EXPECT_EQ(waited.stop, ChildStop::kSinkRefused);
  EXPECT_EQ(pieces, 3);  // nothing is handed on after the refusal
  EXPECT_EQ(waited.code, 128 + SIGKILL);
}

TEST(ChildWaitTest, ACheckThatThrowsEndsTheChildAndTheErrorIsKept) {
  TempDir dir;
  const std::string script = WriteScript(dir, "s", "exec sleep 300\n");
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(Program(script, {"s"}), &child, &err)) << err;
  ChildWaitOptions wait;
  wait.check = []() -> bool { throw std::runtime_error("carrier lost"); };
  wait.check_every_ms = 10;
  wait.grace_ms = 1000;
  const ChildWaitResult waited = WaitForChild(child, wait);
  EXPECT_EQ(waited.last_signal, SIGTERM);  // sleep takes TERM
  EXPECT_EQ(waited.code, 128 + SIGTERM);
  ASSERT_TRUE(waited.error);
  EXPECT_THROW(std::rethrow_exception(waited.error), std::runtime_error);
}

TEST(ChildWaitTest, AWatchRunsWhileTheChildRunsAndOnceMoreAtItsEnd) {
  TempDir dir;
  PipeFds poke;  // the child's stdout: the watched descriptor
  PipeFds input;  // the child's stdin: it ends when this closes
  ASSERT_TRUE(MakePipe(&poke));
  ASSERT_TRUE(MakePipe(&input));
  const std::string script = WriteScript(dir, "s", "echo x\nread line\nexit 0\n");
  SpawnOptions o = Program(script, {"s"});
  o.stdin_fd = input.read_end.get();
  o.stdout_fd = poke.write_end.get();
  ChildProcess child;
  int err = 0;
  ASSERT_TRUE(Spawn(o, &child, &err)) << err;
  poke.write_end.reset();
  input.read_end.reset();
  fcntl(poke.read_end.get(), F_SETFL, O_NONBLOCK);
  std::vector<bool> ended_at_call;
  ChildWaitOptions wait;
  wait.watches.push_back({poke.read_end.get(), POLLIN,
                          [&](short) {
                            char drained[64];
                            while (read(poke.read_end.get(), drained, sizeof drained) > 0) {
                            }
                            ended_at_call.push_back(child.Ended());
                            input.write_end.reset();  // the line it waits for never comes: it exits
                            return false;
                          },
                          true});
  const ChildWaitResult waited = WaitForChild(child, wait);
  EXPECT_EQ(waited.code, 0);
  ASSERT_GE(ended_at_call.size(), 2u);
  EXPECT_FALSE(ended_at_call.front());  // while it ran
  EXPECT_TRUE(ended_at_call.back());    // once more after its end
}

}  // namespace
}  // namespace qelmo
