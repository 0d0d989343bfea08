// The command-line conventions of all seven programs, on the built
// binaries: --help and --version on stdout with exit 0, an unknown option or
// a missing argument one line on stderr with exit 2; and the words each
// program must not take for its own (the door's configuration file name,
// the driver's options after qelmo-xfer's driver word).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/program_options.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace qelmo {
namespace {

struct ProgramRun {
  int code = -1;
  std::string out, err;
};

// Runs a built program in `dir` with stdin on /dev/null, its output in files.
ProgramRun RunProgram(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  const std::string out = dir.Path(".out"), err = dir.Path(".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string path = std::string(QELMO_BIN_DIR) + "/" + program;
  std::vector<std::string> words = {path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The programs run in the scratch directory, so nothing they might
  // write lands anywhere else.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = dir.Read(".out");
  run.err = dir.Read(".err");
  return run;
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

struct Program {
  const char* name;
  std::vector<std::string> missing_argument;  // a command line lacking one; empty when none is needed
  bool short_options;  // "-x" is an option (the checkers take it for a file name)
};

const Program kPrograms[] = {
    {"qelmo-ra", {}, true},   {"qelmoq", {}, true},           {"qxconfig", {}, true},
    {"areaconv", {}, true},   {"qelmo-xfer", {"--send"}, true}, {"scan", {"/NOMEM"}, false},
    {"zzap", {"/V"}, false},
};

TEST(CommandLineTest, HelpVersionAndUsageErrors) {
  TempDir dir;
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string name = p.name;
    ProgramRun help = RunProgram(dir, name, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
    EXPECT_NE(help.out.find("Environment:"), std::string::npos);
    EXPECT_EQ(help.err, "");

    ProgramRun version = RunProgram(dir, name, {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, name + " (Qelmo) " + std::string(QelmoVersion()) + "\n");
    EXPECT_EQ(version.err, "");

    for (const char* bad : {"--no-such-option", "-x"}) {
      if (!p.short_options && bad[1] != '-') continue;
      ProgramRun unknown = RunProgram(dir, name, {bad});
      EXPECT_EQ(unknown.code, 2) << bad;
      EXPECT_EQ(unknown.out, "");
      EXPECT_TRUE(OneLine(unknown.err)) << unknown.err;
      EXPECT_EQ(unknown.err.rfind(name + ": unknown option " + bad, 0), 0u) << unknown.err;
    }
    ProgramRun with_bytes = RunProgram(dir, name, {"--\x1b[2J"});
    EXPECT_EQ(with_bytes.code, 2);
    EXPECT_EQ(with_bytes.err.find('\x1b'), std::string::npos) << "control bytes shown as ?";

    if (!p.missing_argument.empty()) {
      ProgramRun missing = RunProgram(dir, name, p.missing_argument);
      EXPECT_EQ(missing.code, 2);
      EXPECT_EQ(missing.out, "");
      EXPECT_TRUE(OneLine(missing.err)) << missing.err;
      EXPECT_NE(missing.err.find("usage: "), std::string::npos) << missing.err;
    }
  }
  // The door's checkers and adapter with no arguments at all.
  for (const char* name : {"qelmo-xfer", "scan", "zzap"}) {
    ProgramRun none = RunProgram(dir, name, {});
    EXPECT_EQ(none.code, 2) << name;
    EXPECT_TRUE(OneLine(none.err)) << name << ": " << none.err;
  }
  // The programs without arguments take none.
  for (const char* name : {"qxconfig", "areaconv"}) {
    ProgramRun extra = RunProgram(dir, name, {"flsearch.qx"});
    EXPECT_EQ(extra.code, 2) << name;
    EXPECT_TRUE(OneLine(extra.err)) << name << ": " << extra.err;
  }
  EXPECT_FALSE(dir.Exists("new.qx")) << "areaconv converted nothing";
}

// The door's one argument is still its configuration file: a missing one
// is a start-up failure (1) naming that file, also after "--" for a name
// that starts with "-"; words after the first are ignored as before.
TEST(CommandLineTest, DoorArgumentIsTheConfigurationFile) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"MISSING.CNF"}, {"--", "-MISSING.CNF"}, {"MISSING.CNF", "--help"}}) {
    ProgramRun run = RunProgram(dir, "qelmo-ra", args);
    const std::string& file = args[0] == "--" ? args[1] : args[0];
    EXPECT_EQ(run.code, 1) << file;
    EXPECT_EQ(run.out.find("Usage:"), std::string::npos);
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
  }
}

// Only the words before qelmo-xfer's driver are its own: an option after
// the driver word goes to the driver, here one that cannot be started.
TEST(CommandLineTest, XferPassesDriverOptionsThrough) {
  TempDir dir;
  dir.Write("A.TXT", "a file to send\r\n");
  ProgramRun run =
      RunProgram(dir, "qelmo-xfer", {"--send", dir.Path("no-such-driver"), "--help", "--version", "A.TXT"});
  EXPECT_EQ(run.code, 127) << run.err;
  EXPECT_EQ(run.out.find("Usage:"), std::string::npos);
  ProgramRun twice = RunProgram(dir, "qelmo-xfer", {"--send", "--receive", "sz"});
  EXPECT_EQ(twice.code, 2);
  EXPECT_TRUE(OneLine(twice.err)) << twice.err;
}

}  // namespace
}  // namespace qelmo
