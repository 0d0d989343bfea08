#include "platform/shared_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_error.h"

namespace qelmo {
namespace {

namespace fs = std::filesystem;

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qelmo-shared-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const std::string& path) {
    std::string out;
    EXPECT_EQ(ReadWholeFile(path, &out), 0) << path;
    return out;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // The lock file stays: removing it would race with a node about to lock it.
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != kSharedLockFileName) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs `body` in `count` child processes and waits; true when all exit 0.
  template <typename Body>
  bool RunChildren(int count, Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) _exit(body(i));
      if (pid < 0) return false;
      children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
      int status = 0;
      if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok;
  }
  std::string dir_;
};

TEST_F(SharedFileTest, ReadWholeFileMissing) {
  std::string contents = "stale";
  bool exists = true;
  EXPECT_EQ(ReadWholeFile(dir_ + "/none", &contents, &exists), 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(contents, "");
  EXPECT_EQ(ReadWholeFile(dir_ + "/none", &contents), kDosFileNotFound);
  EXPECT_EQ(ReadWholeFile(dir_ + "/nodir/none", &contents), kDosFileNotFound);
}

TEST_F(SharedFileTest, ReplaceKeepsModeAndLeavesNoTemporary) {
  std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "one\r\n"), 0);
  EXPECT_EQ(Read(path), "one\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  std::string big(100000, 'b');
  ASSERT_EQ(ReplaceFileContents(path, big), 0);
  EXPECT_EQ(Read(path), big);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(ReplaceFileContents(path, ""), 0);
  EXPECT_EQ(Read(path), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"FILES.BBS"});
}

TEST_F(SharedFileTest, FailedReplaceLeavesTargetAndNoTemporary) {
  fs::create_directories(dir_ + "/adir/inner");  // rename cannot replace a non-empty directory
  EXPECT_NE(ReplaceFileContents(dir_ + "/adir", "x"), 0);
  EXPECT_TRUE(fs::is_directory(dir_ + "/adir/inner"));
  EXPECT_EQ(Names(), std::vector<std::string>{"adir"});
  EXPECT_EQ(ReplaceFileContents(dir_ + "/nodir/FILE", "x"), kDosPathNotFound);
}

TEST_F(SharedFileTest, RewriteEditsUnderTheLock) {
  std::string path = dir_ + "/count";
  int calls = 0;
  auto add_line = [&calls](const std::string& old, std::string* out) {
    ++calls;
    *out = old + "line\r\n";
    return true;
  };
  EXPECT_EQ(RewriteSharedFile(path, add_line), kDosFileNotFound);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(RewriteSharedFile(path, add_line, /*missing_ok=*/true), 0);
  EXPECT_EQ(RewriteSharedFile(path, add_line), 0);
  EXPECT_EQ(Read(path), "line\r\nline\r\n");
  EXPECT_EQ(RewriteSharedFile(path, [](const std::string&, std::string* out) {
              *out = "dropped";
              return false;
            }),
            0);
  EXPECT_EQ(Read(path), "line\r\nline\r\n");
  EXPECT_EQ(RewriteSharedFile(dir_ + "/nodir/count", add_line, true), kDosPathNotFound);
  SharedFileLock missing(dir_ + "/nodir/count");
  EXPECT_EQ(missing.error(), kDosPathNotFound);
}

TEST_F(SharedFileTest, ConcurrentRewritesLoseNothing) {
  std::string path = dir_ + "/counter";
  ASSERT_EQ(ReplaceFileContents(path, "0"), 0);
  constexpr int kWriters = 8;
  constexpr int kRounds = 200;
  std::string done = dir_ + "/done";
  // One extra process reads without the lock until the writers finish: it
  // must only ever see a whole number, never an empty or partial file.
  pid_t reader = fork();
  if (reader == 0) {
    int bad = 0;
    while (access(done.c_str(), F_OK) != 0) {
      std::string text;
      if (ReadWholeFile(path, &text) != 0 || text.empty() ||
          text.find_first_not_of("0123456789") != std::string::npos) {
        ++bad;
      }
    }
    _exit(bad == 0 ? 0 : 1);
  }
  ASSERT_GT(reader, 0);
  bool writers_ok = RunChildren(kWriters, [&](int) {
    for (int round = 0; round < kRounds; ++round) {
      int rc = RewriteSharedFile(path, [](const std::string& old, std::string* out) {
        if (old.empty()) return false;
        *out = std::to_string(std::stoi(old) + 1);
        return true;
      });
      if (rc != 0) return 1;
    }
    return 0;
  });
  ASSERT_EQ(ReplaceFileContents(done, "1"), 0);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(writers_ok);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader saw a broken file";
  EXPECT_EQ(Read(path), std::to_string(kWriters * kRounds));
}

TEST_F(SharedFileTest, ConcurrentAppendsKeepLinesWhole) {
  std::string path = dir_ + "/Download.log";
  constexpr int kWriters = 8;
  constexpr int kLines = 200;
  auto line_for = [](int writer, int n) {
    return "node " + std::to_string(writer) + " line " + std::to_string(n) + " " +
           std::string(300, static_cast<char>('a' + writer)) + "\r\n";
  };
  ASSERT_TRUE(RunChildren(kWriters, [&](int writer) {
    for (int n = 0; n < kLines; ++n) {
      if (AppendLogLine(path, line_for(writer, n)) != 0) return 1;
    }
    return 0;
  }));
  std::string text = Read(path);
  std::multiset<std::string> want, got;
  for (int w = 0; w < kWriters; ++w) {
    for (int n = 0; n < kLines; ++n) want.insert(line_for(w, n));
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without its CR LF";
    got.insert(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  EXPECT_EQ(got, want);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(SharedFileTest, AppendFailures) {
  EXPECT_EQ(AppendLogLine(dir_ + "/nodir/error.qx", "x\r\n"), kDosFileNotFound);
  fs::create_directories(dir_ + "/error.qx");
  EXPECT_EQ(AppendLogLine(dir_ + "/error.qx", "x\r\n"), kDosAccessDenied);
}

}  // namespace
}  // namespace qelmo
