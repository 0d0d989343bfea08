// A program named bare is looked up along PATH in its absolute entries only.
// With an empty or relative entry on PATH and a same-named program in the
// current directory (where callers' files land), the one in the current
// directory never runs, whoever starts it: the transfer adapter its driver,
// the virus scanner clamscan, the interpreter a command.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process_control.h"
#include "platform/program_search.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

struct Starter {
  const char* what;
  const char* program;  // the bare name it looks up
  // Starts it in `cwd` with PATH set to `path`.
  void (*start)(const std::string& cwd, const std::string& path);
};

const Starter kStarters[] = {
    {"adapter", "sz",
     [](const std::string& cwd, const std::string& path) {
       RunIn(cwd, {std::string(QELMO_BIN_DIR) + "/qelmo-xfer", "sz", "data.txt"}, {{"PATH", path}, {"DSZLOG", ""}});
     }},
    {"scanner", "clamscan",
     [](const std::string& cwd, const std::string& path) {
       RunIn(cwd, {std::string(QELMO_BIN_DIR) + "/scan", "data.txt"}, {{"PATH", path}});
     }},
    {"interpreter", "prog",
     [](const std::string& cwd, const std::string& path) {
       ScopedChdir in(cwd);
       ProgramLocation found;
       if (FindProgram("prog", path, &found)) SpawnAndWait(found.host_path, {"prog"}, Attach::kLocalNoInput, -1);
     }},
};

TEST(PathSearchTest, NeverTheCurrentDirectoryOnlyAbsoluteEntries) {
  struct Case {
    std::string path;  // "BIN" stands for an absolute directory holding the program too
    bool found;
  } cases[] = {
      {":", false},         {"::", false},      {".", false},      {"./", false},
      {"../here", false},   {".:BIN", true},    {":BIN:", true},   {"../here:./:BIN", true},
      {"BIN::.", true},
  };
  for (const Starter& starter : kStarters) {
    for (const Case& c : cases) {
      TempDir tmp;
      const std::string cwd = tmp.MakeDir("up/here");
      const std::string bin = tmp.MakeDir("bin");
      tmp.Write("up/here/data.txt", "caller's file\n");
      WriteScript(tmp, std::string("up/here/") + starter.program, "echo ran > '" + tmp.Path("cwd-ran") + "'\n");
      WriteScript(tmp, std::string("bin/") + starter.program, "echo ran > '" + tmp.Path("bin-ran") + "'\n");
      std::string path = c.path;
      for (size_t at; (at = path.find("BIN")) != std::string::npos;) path.replace(at, 3, bin);

      starter.start(cwd, path);
      EXPECT_FALSE(tmp.Exists("cwd-ran")) << starter.what << " PATH=" << c.path;
      EXPECT_EQ(tmp.Exists("bin-ran"), c.found) << starter.what << " PATH=" << c.path;
    }
  }
}

}  // namespace
}  // namespace qelmo
