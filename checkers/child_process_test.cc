#include "checkers/child_process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

std::string MakeProgram(const TempDir& tmp, const std::string& name, const std::string& script) {
  std::string path = tmp.Write(name, "#!/bin/sh\n" + script + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(FindToolTest, AbsoluteEntriesOnlyNeverTheCurrentDirectory) {
  TempDir tmp;
  std::string root = std::filesystem::canonical(tmp.path()).string();
  tmp.MakeDir("bin");
  tmp.MakeDir("here");
  MakeProgram(tmp, "bin/tool", "exit 0");
  MakeProgram(tmp, "here/tool", "exit 0");
  tmp.Write("bin/plain", "not executable");
  ScopedChdir in(root + "/here");
  EXPECT_EQ(FindTool("tool", ":.:here:" + root + "/bin"), root + "/bin/tool");
  EXPECT_EQ(FindTool("tool", "::.:"), "");
  EXPECT_EQ(FindTool("plain", root + "/bin"), "");
  EXPECT_EQ(FindTool("bin", root), "");  // a directory is no program
  EXPECT_EQ(FindTool(root + "/here/tool", ""), root + "/here/tool");
  EXPECT_EQ(FindTool("", root + "/bin"), "");
}

TEST(RunChildTest, ExitCodesSignalsCapturedOutputAndNoInput) {
  TempDir tmp;
  std::string prog = MakeProgram(tmp, "p",
                                 "read line && echo \"read: $line\"\n"
                                 "echo \"out $1\"; pwd; case \"$1\" in kill) kill -TERM $$;; esac; exit \"$2\"");
  ToolRunOptions capture;
  capture.capture_stdout = true;
  capture.working_dir = tmp.path();
  Result<ToolRunResult> ran = RunChild({prog, "one", "3"}, capture);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  EXPECT_TRUE(ran->ExitedWith(3));
  EXPECT_EQ(ran->output, "out one\n" + std::filesystem::canonical(tmp.path()).string() + "\n");  // stdin was empty

  ran = RunChild({prog, "kill", "0"}, capture);
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(ran->signal, SIGTERM);
  EXPECT_FALSE(ran->ExitedWith(0));

  capture.capture_limit = 4;
  ran = RunChild({prog, "longer", "0"}, capture);
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(ran->output, "out ");
  EXPECT_TRUE(ran->ExitedWith(0));
}

// Nothing a tool writes reaches our own stdout or stderr: its stderr joins
// the captured output, or is kept apart as its messages (capped, and not
// counted against the output bound), and so is an uncaptured stdout.
TEST(RunChildTest, StderrIsCapturedApartOrJoinedNeverPassedThrough) {
  TempDir tmp;
  std::string prog = MakeProgram(tmp, "p",
                                 "echo out; echo \"err $1\" >&2; [ \"$1\" = many ] && head -c 40000 /dev/zero >&2; "
                                 "exit 0");
  struct Case {
    const char* what;
    bool capture_stdout, capture_stderr;
    std::string arg, output, messages;
  };
  const Case cases[] = {
      {"apart", true, false, "one", "out\n", "err one\n"},
      {"joined", true, true, "two", "out\nerr two\n", ""},
      {"nothing captured", false, false, "three", "", "out\nerr three\n"},
  };
  for (const Case& c : cases) {
    ToolRunOptions options;
    options.capture_stdout = c.capture_stdout;
    options.capture_stderr = c.capture_stderr;
    const Result<ToolRunResult> ran = RunChild({prog, c.arg}, options);
    ASSERT_TRUE(ran.ok()) << ran.status().reason();
    const ToolRunResult& r = *ran;
    EXPECT_TRUE(r.ExitedWith(0)) << c.what;
    EXPECT_EQ(r.output, c.output) << c.what;
    EXPECT_EQ(r.messages, c.messages) << c.what;
  }
  ToolRunOptions bounded;
  bounded.capture_stdout = true;
  bounded.output_bound = 100;
  const Result<ToolRunResult> many = RunChild({prog, "many"}, bounded);
  ASSERT_TRUE(many.ok()) << many.status().reason();
  const ToolRunResult& r = *many;
  EXPECT_TRUE(r.ExitedWith(0)) << r.stopped_by;
  EXPECT_EQ(r.output, "out\n");
  EXPECT_EQ(r.messages.size(), kMessageCap);
  EXPECT_EQ(r.messages.substr(0, 9), "err many\n");
}

TEST(RunChildTest, MissingProgramIsNotStarted) {
  TempDir tmp;
  const Result<ToolRunResult> ran = RunChild({tmp.Path("none")});
  EXPECT_FALSE(ran.ok());
  EXPECT_FALSE(ran.status().reason().empty());
  EXPECT_FALSE(RunChild({}).ok());
}

TEST(RunChildTest, NoControllingTerminalForTools) {
  TempDir tmp;
  // A tool that would prompt through /dev/tty finds none.
  std::string prog = MakeProgram(tmp, "p", "if (exec 3</dev/tty) 2>/dev/null; then exit 9; fi; exit 0");
  const Result<ToolRunResult> ran = RunChild({prog});
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  const ToolRunResult& r = *ran;
  EXPECT_TRUE(r.ExitedWith(0));
}

// A tool that outlasts its time bound is stopped, and so is every process it
// started in its group, even one that ignores SIGTERM and SIGHUP.
TEST(RunChildTest, PastTheTimeBoundTheWholeGroupIsGone) {
  TempDir tmp;
  std::string prog = MakeProgram(tmp, "p",
                                 "trap '' TERM HUP\n"
                                 "sleep 600 & echo $! > '" + tmp.Path("helper.pid") + "'\n"
                                 "echo $$ > '" + tmp.Path("tool.pid") + "'\n"
                                 "while :; do sleep 600; done");
  ToolRunOptions options;
  options.wall_seconds = 3;
  const Result<ToolRunResult> ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  const ToolRunResult& r = *ran;
  EXPECT_FALSE(r.ExitedWith(0));
  EXPECT_EQ(r.stopped_by, "time limit (3 s)");
  pid_t tool = WaitForPidFile(tmp.Path("tool.pid"));
  pid_t helper = WaitForPidFile(tmp.Path("helper.pid"));
  ASSERT_GT(tool, 0);
  ASSERT_GT(helper, 0);
  // Reaped before RunChild returned: not even a zombie is left.
  EXPECT_NE(kill(tool, 0), 0);
  EXPECT_NE(kill(helper, 0), 0);
}

// A tool that exits at once but leaves a helper running in its group: the
// helper goes too, and its hold on the output pipe does not keep us waiting.
TEST(RunChildTest, HelpersLeftBehindAreKilledWhenTheToolEnds) {
  TempDir tmp;
  std::string prog =
      MakeProgram(tmp, "p", "sleep 600 & echo $! > '" + tmp.Path("helper.pid") + "'\necho done\nexit 0");
  ToolRunOptions options;
  options.capture_stdout = true;
  options.wall_seconds = 0;  // no time bound: only the helper's end lets this return
  const Result<ToolRunResult> ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  const ToolRunResult& r = *ran;
  EXPECT_TRUE(r.ExitedWith(0)) << r.stopped_by;
  EXPECT_EQ(r.output, "done\n");
  pid_t helper = WaitForPidFile(tmp.Path("helper.pid"));
  ASSERT_GT(helper, 0);
  EXPECT_NE(kill(helper, 0), 0);
}

TEST(RunChildTest, CpuBoundStopsABusyTool) {
  TempDir tmp;
  std::string prog = MakeProgram(tmp, "p", "while :; do :; done");
  ToolRunOptions options;
  options.wall_seconds = 0;
  options.cpu_seconds = 1;
  options.working_dir = tmp.path();
  const Result<ToolRunResult> ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  const ToolRunResult& r = *ran;
  EXPECT_FALSE(r.ExitedWith(0));
  EXPECT_EQ(r.stopped_by, "CPU limit (1 s)");
  EXPECT_FALSE(std::filesystem::exists(tmp.Path("core")));  // no core file where the tool ran
}

TEST(RunChildTest, OutputBoundStopsAToolThatWritesTooMuch) {
  TempDir tmp;
  std::string prog = MakeProgram(tmp, "p", "exec cat /dev/zero");
  ToolRunOptions options;
  options.capture_stdout = true;
  options.capture_limit = 0;
  options.output_bound = 1 << 20;
  const Result<ToolRunResult> ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  const ToolRunResult& r = *ran;
  EXPECT_FALSE(r.ExitedWith(0));
  EXPECT_EQ(r.stopped_by, "output limit (1048576 bytes)");
  EXPECT_GT(r.output_bytes, 1u << 20);
  EXPECT_EQ(r.output, "");
}

// The output handed on as it comes is exactly what lies within the bound;
// a sink that cannot keep it stops the run.
TEST(RunChildTest, TheOutputSinkGetsWhatLiesWithinTheBound) {
  TempDir tmp;
  std::string prog = MakeProgram(tmp, "p", "head -c 300000 /dev/zero | tr '\\0' x");
  ToolRunOptions options;
  options.capture_stdout = true;
  options.capture_limit = 0;
  options.output_bound = 200000;
  std::string kept;
  options.output_sink = [&kept](std::string_view data) {
    kept += data;
    return true;
  };
  Result<ToolRunResult> ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok()) << ran.status().reason();
  EXPECT_EQ(ran->stopped_by, "output limit (200000 bytes)");
  EXPECT_EQ(kept, std::string(200000, 'x'));

  options.output_bound = 0;
  kept.clear();
  ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok());
  EXPECT_TRUE(ran->ExitedWith(0));
  EXPECT_EQ(kept.size(), 300000u);

  options.output_sink = [](std::string_view) { return false; };
  ran = RunChild({prog}, options);
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(ran->stopped_by, "output not stored");
  EXPECT_FALSE(ran->ExitedWith(0));
}

}  // namespace
}  // namespace qelmo
