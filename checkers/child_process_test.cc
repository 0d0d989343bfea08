#include "checkers/child_process.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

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
  ToolRunResult r = RunChild({prog, "one", "3"}, capture);
  ASSERT_TRUE(r.started) << r.failure;
  EXPECT_TRUE(r.ExitedWith(3));
  EXPECT_EQ(r.output, "out one\n" + std::filesystem::canonical(tmp.path()).string() + "\n");  // stdin was empty

  r = RunChild({prog, "kill", "0"}, capture);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.ExitedWith(0));

  capture.capture_limit = 4;
  r = RunChild({prog, "longer", "0"}, capture);
  EXPECT_EQ(r.output, "out ");
  EXPECT_TRUE(r.ExitedWith(0));
}

TEST(RunChildTest, MissingProgramIsNotStarted) {
  TempDir tmp;
  ToolRunResult r = RunChild({tmp.Path("none")});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.failure.empty());
  EXPECT_FALSE(r.ExitedWith(0));
  EXPECT_FALSE(RunChild({}).started);
}

TEST(RunChildTest, NoControllingTerminalForTools) {
  TempDir tmp;
  // A tool that would prompt through /dev/tty finds none.
  std::string prog = MakeProgram(tmp, "p", "if (exec 3</dev/tty) 2>/dev/null; then exit 9; fi; exit 0");
  ToolRunResult r = RunChild({prog});
  EXPECT_TRUE(r.ExitedWith(0));
}

}  // namespace
}  // namespace qelmo
