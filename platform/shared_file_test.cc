#include "platform/shared_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_command.h"
#include "platform/dos_error.h"
#include "platform/find_file.h"
#include "platform/signals.h"
#include "tests/support/test_processes.h"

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
    EXPECT_EQ(ReadWholeFile(path, &out).dos_code(), kDosOk) << path;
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
  EXPECT_EQ(ReadWholeFile(dir_ + "/none", &contents, &exists).dos_code(), kDosOk);
  EXPECT_FALSE(exists);
  EXPECT_EQ(contents, "");
  EXPECT_EQ(ReadWholeFile(dir_ + "/none", &contents).dos_code(), kDosFileNotFound);
  EXPECT_EQ(ReadWholeFile(dir_ + "/nodir/none", &contents).dos_code(), kDosFileNotFound);
}

TEST_F(SharedFileTest, ReplaceKeepsModeAndLeavesNoTemporary) {
  std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "one\r\n").dos_code(), kDosOk);
  EXPECT_EQ(Read(path), "one\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  std::string big(100000, 'b');
  ASSERT_EQ(ReplaceFileContents(path, big).dos_code(), kDosOk);
  EXPECT_EQ(Read(path), big);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(ReplaceFileContents(path, "").dos_code(), kDosOk);
  EXPECT_EQ(Read(path), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"FILES.BBS"});
}

TEST_F(SharedFileTest, FailedReplaceLeavesTargetAndNoTemporary) {
  fs::create_directories(dir_ + "/adir/inner");  // rename cannot replace a non-empty directory
  EXPECT_NE(ReplaceFileContents(dir_ + "/adir", "x").dos_code(), kDosOk);
  EXPECT_TRUE(fs::is_directory(dir_ + "/adir/inner"));
  EXPECT_EQ(Names(), std::vector<std::string>{"adir"});
  EXPECT_EQ(ReplaceFileContents(dir_ + "/nodir/FILE", "x").dos_code(), kDosPathNotFound);
}

TEST_F(SharedFileTest, RewriteEditsUnderTheLock) {
  std::string path = dir_ + "/count";
  int calls = 0;
  auto add_line = [&calls](const std::string& old, std::string* out) {
    ++calls;
    *out = old + "line\r\n";
    return true;
  };
  EXPECT_EQ(RewriteSharedFile(path, add_line).dos_code(), kDosFileNotFound);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(RewriteSharedFile(path, add_line, /*missing_ok=*/true).dos_code(), kDosOk);
  EXPECT_EQ(RewriteSharedFile(path, add_line).dos_code(), kDosOk);
  EXPECT_EQ(Read(path), "line\r\nline\r\n");
  EXPECT_EQ(RewriteSharedFile(path,
                              [](const std::string&, std::string* out) {
                                *out = "dropped";
                                return false;
                              }).dos_code(),
            kDosOk);
  EXPECT_EQ(Read(path), "line\r\nline\r\n");
  EXPECT_EQ(RewriteSharedFile(dir_ + "/nodir/count", add_line, true).dos_code(), kDosPathNotFound);
  SharedFileLock missing(dir_ + "/nodir/count");
  EXPECT_EQ(missing.status().dos_code(), kDosPathNotFound);
}

TEST_F(SharedFileTest, ConcurrentRewritesLoseNothing) {
  std::string path = dir_ + "/counter";
  ASSERT_EQ(ReplaceFileContents(path, "0").dos_code(), kDosOk);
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
      if (!ReadWholeFile(path, &text).ok() || text.empty() ||
          text.find_first_not_of("0123456789") != std::string::npos) {
        ++bad;
      }
    }
    _exit(bad == 0 ? 0 : 1);
  }
  ASSERT_GT(reader, 0);
  bool writers_ok = RunChildren(kWriters, [&](int) {
    for (int round = 0; round < kRounds; ++round) {
      Status rc = RewriteSharedFile(path, [](const std::string& old, std::string* out) {
        if (old.empty()) return false;
        *out = std::to_string(std::stoi(old) + 1);
        return true;
      });
      if (!rc.ok()) return 1;
    }
    return 0;
  });
  ASSERT_EQ(ReplaceFileContents(done, "1").dos_code(), kDosOk);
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
      if (!AppendLogLine(path, line_for(writer, n)).ok()) return 1;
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
  EXPECT_EQ(AppendLogLine(dir_ + "/nodir/error.qx", "x\r\n").dos_code(), kDosFileNotFound);
  fs::create_directories(dir_ + "/error.qx");
  EXPECT_EQ(AppendLogLine(dir_ + "/error.qx", "x\r\n").dos_code(), kDosAccessDenied);
}

// --- Locks ------------------------------------------------------------------

// One end of a pipe pair between the test and a forked child: each side
// waits for the other's byte, so no step depends on timing.
struct Handshake {
  int to_child[2] = {-1, -1};
  int to_parent[2] = {-1, -1};
  Handshake() {
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(to_parent), 0);
  }
  ~Handshake() {
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
  }
  static bool Send(int fd) { return write(fd, "x", 1) == 1; }
  static bool Wait(int fd) {
    char byte;
    return read(fd, &byte, 1) == 1;
  }
};

int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A list entry goes on whole or not at all. A short write is made with a
// file-size limit in a child (the write that crosses it stops at the limit,
// as on a full disk, and the rest fails with EFBIG).
TEST_F(SharedFileTest, SharedLineIsAppendedWholeOrNotAtAll) {
  const std::string entry = "NEW.TXT      [0] A new text\r\n";
  struct Case {
    const char* name;
    const char* before;        // nullptr: no file
    long long room;            // bytes the file may grow by; -1 no limit
    const char* after;         // nullptr: no file
    DosCode result;
  };
  const std::string old = "OLD.ZIP      [0] An old file\r\n";
  const std::string torn = "OLD.ZIP      [0] An old f";
  const Case cases[] = {
      {"fits", old.c_str(), -1, nullptr, kDosOk},
      {"no line end at the end", torn.c_str(), -1, nullptr, kDosOk},
      {"new file", nullptr, -1, nullptr, kDosOk},
      {"six bytes of room", old.c_str(), 6, old.c_str(), kDosDiskFull},
      {"no room", old.c_str(), 0, old.c_str(), kDosDiskFull},
      {"no room for a new file", nullptr, 0, nullptr, kDosDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/FILES.BBS";
    unlink(path.c_str());
    if (c.before != nullptr) {
      std::ofstream out(path, std::ios::binary);
      out << c.before;
    }
    const long long size = c.before != nullptr ? static_cast<long long>(std::strlen(c.before)) : 0;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.room >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {static_cast<rlim_t>(size + c.room), static_cast<rlim_t>(size + c.room)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
      }
      _exit(Number(AppendSharedLine(path, entry).dos_code()));
    }
    EXPECT_EQ(WaitChild(pid), Number(c.result));
    if (c.result != kDosOk) {
      EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.after != nullptr);
      if (c.after != nullptr) {
        EXPECT_EQ(Read(path), c.after);
      }
    } else if (c.before == nullptr) {
      EXPECT_EQ(Read(path), entry);
    } else if (std::string(c.before).back() == '\n') {
      EXPECT_EQ(Read(path), std::string(c.before) + entry);
    } else {
      EXPECT_EQ(Read(path), std::string(c.before) + "\r\n" + entry);
    }
  }
}

TEST_F(SharedFileTest, SecondLockInOneProcessIsRefusedNotAwaited) {
  std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "list\r\n").dos_code(), kDosOk);
  {
    SharedFileLock outer(path);
    ASSERT_EQ(outer.status().dos_code(), kDosOk) << outer.status().reason();
    // The same file, another file of the directory, the directory through
    // a symlink to it, and the read-modify-write helper: all refused at once
    // (with OFD locks each would otherwise wait on this process itself).
    fs::create_directory_symlink(dir_, dir_ + ".link");
    for (const std::string& other :
         {path, dir_ + "/FILES.BAK", dir_ + ".link/FILES.BBS"}) {
      SharedFileLock inner(other);
      EXPECT_EQ(inner.status().dos_code(), kDosLockViolation) << other;
      EXPECT_NE(inner.status().reason().find("already holds"), std::string::npos) << inner.status().reason();
    }
    fs::remove(dir_ + ".link");
    EXPECT_EQ(RewriteSharedFile(path, [](const std::string&, std::string* out) {
                *out = "x";
                return true;
              }).dos_code(),
              kDosLockViolation);
    // Writing while holding the lock is what the lock is for.
    EXPECT_EQ(ReplaceFileContents(path, "new\r\n").dos_code(), kDosOk);
    EXPECT_EQ(OverwriteSharedRecord(path, "NEW").dos_code(), kDosOk);
  }
  EXPECT_EQ(Read(path), "NEW\r\n");
  SharedFileLock again(path);
  EXPECT_EQ(again.status().dos_code(), kDosOk) << again.status().reason();
}

TEST_F(SharedFileTest, LockHeldByAnotherProcessIsAwaitedThenTimesOut) {
  std::string path = dir_ + "/EXITINFO.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "record").dos_code(), kDosOk);
  Handshake h;
  pid_t child = fork();
  if (child == 0) {
    SharedFileLock lock(path);
    if (lock.status().dos_code() != kDosOk) _exit(1);
    Handshake::Send(h.to_parent[1]);
    Handshake::Wait(h.to_child[0]);  // hold until the test has timed out once
    usleep(100 * 1000);              // and is waiting again
    _exit(0);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  {
    SharedFileLock waiting(path, 200);
    EXPECT_EQ(waiting.status().dos_code(), kDosLockViolation);
    EXPECT_NE(waiting.status().reason().find("timed out"), std::string::npos) << waiting.status().reason();
    EXPECT_NE(waiting.status().reason().find(dir_), std::string::npos) << waiting.status().reason();
  }
  ASSERT_TRUE(Handshake::Send(h.to_child[1]));
  SharedFileLock after(path);  // the child lets go while this waits
  EXPECT_EQ(after.status().dos_code(), kDosOk) << after.status().reason();
  EXPECT_EQ(WaitChild(child), 0);
}

TEST_F(SharedFileTest, LockWaitEndsOnHangUp) {
  std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "list").dos_code(), kDosOk);
  Handshake h;
  pid_t child = fork();
  if (child == 0) {
    SharedFileLock lock(path);
    Handshake::Send(h.to_parent[1]);
    Handshake::Wait(h.to_child[0]);
    _exit(lock.status().dos_code() == kDosOk ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  SetSharedFileWaitCheck([] { return true; });
  SharedFileLock waiting(path);  // would wait 30 s without the check
  SetSharedFileWaitCheck(nullptr);
  EXPECT_EQ(waiting.status().dos_code(), kDosLockViolation);
  EXPECT_NE(waiting.status().reason().find("hang-up"), std::string::npos) << waiting.status().reason();
  ASSERT_TRUE(Handshake::Send(h.to_child[1]));
  EXPECT_EQ(WaitChild(child), 0);
}

// A node doing a series of rewrites lets the nodes already waiting in
// between: three nodes ask while a greedy one holds the lock, and have
// their turns in the order they asked, before the greedy one's next.
TEST_F(SharedFileTest, WaitingNodesHaveTheirTurnBeforeAGreedyNodesNextRewrite) {
  const std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "").dos_code(), kDosOk);
  auto append = [&](char who) {
    return RewriteSharedFile(path, [who](const std::string& old, std::string* out) {
      *out = old + who;
      return true;
    });
  };
  constexpr int kRounds = 30;
  Handshake h;
  const pid_t greedy = fork();
  if (greedy == 0) {
    // The first rewrite is held until the others wait.
    Status rc = RewriteSharedFile(path, [&](const std::string& old, std::string* out) {
      Handshake::Send(h.to_parent[1]);
      Handshake::Wait(h.to_child[0]);
      *out = old + 'G';
      return true;
    });
    for (int round = 1; round < kRounds && rc.ok(); ++round) rc = append('G');
    _exit(rc.ok() ? 0 : 1);
  }
  ASSERT_GT(greedy, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  std::vector<pid_t> waiters;
  for (char who : {'a', 'b', 'c'}) {
    const pid_t pid = fork();
    if (pid == 0) _exit(append(who).ok() ? 0 : 1);
    ASSERT_GT(pid, 0);
    waiters.push_back(pid);
    ASSERT_TRUE(WaitUntilAsleep(pid)) << who;
  }
  ASSERT_TRUE(Handshake::Send(h.to_child[1]));
  for (pid_t pid : waiters) EXPECT_EQ(WaitChild(pid), 0);
  EXPECT_EQ(WaitChild(greedy), 0);
  const std::string order = Read(path);
  EXPECT_EQ(order, "Gabc" + std::string(kRounds - 1, 'G'));
}

// A child that takes the lock, says so on the handshake and holds it until
// told to let go; it exits 0 when the lock was had.
pid_t StartHolder(const std::string& path, Handshake& h) {
  const pid_t pid = fork();
  if (pid == 0) {
    SharedFileLock lock(path);
    Handshake::Send(h.to_parent[1]);
    Handshake::Wait(h.to_child[0]);
    _exit(lock.status().dos_code() == kDosOk ? 0 : 1);
  }
  return pid;
}

// A child that waits for the lock and exits 0 once it has it.
pid_t StartWaiter(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    SharedFileLock lock(path);
    _exit(lock.status().dos_code() == kDosOk ? 0 : 1);
  }
  return pid;
}

// A waiter sleeps in the kernel (its request is queued there, no polling)
// and has the lock as soon as the holder lets go.
TEST_F(SharedFileTest, AWaitingNodeSleepsInTheKernelUntilTheLockIsLetGo) {
  const std::string path = dir_ + "/EXITINFO.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "record").dos_code(), kDosOk);
  Handshake h;
  const pid_t holder = StartHolder(path, h);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  const pid_t waiter = StartWaiter(path);
  ASSERT_GT(waiter, 0);
  EXPECT_TRUE(WaitForBlockedLockRequests(dir_ + "/" + kSharedLockFileName, 1));
  ASSERT_TRUE(Handshake::Send(h.to_child[1]));
  EXPECT_EQ(WaitChild(holder), 0);
  EXPECT_EQ(WaitChild(waiter), 0);
}

// A node killed while it waits holds nobody back: the one behind it has the
// lock when the holder lets go (not after its own wait runs out).
TEST_F(SharedFileTest, AWaiterKilledInTheQueueHoldsNobodyBack) {
  const std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "list").dos_code(), kDosOk);
  Handshake h;
  const pid_t holder = StartHolder(path, h);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  pid_t waiters[2];
  for (pid_t& pid : waiters) {
    pid = StartWaiter(path);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilAsleep(pid));
  }
  ASSERT_EQ(kill(waiters[0], SIGKILL), 0);
  EXPECT_EQ(WaitChild(waiters[0]), -1);
  ASSERT_TRUE(Handshake::Send(h.to_child[1]));
  EXPECT_EQ(WaitChild(holder), 0);
  EXPECT_EQ(WaitChild(waiters[1]), 0);
}

// The door's hang-up signal ends a wait at once, and the wait leaves the
// thread's signal mask as it found it and none of its wake-ups pending.
TEST_F(SharedFileTest, AHangUpSignalEndsTheWaitAndTheMaskIsKept) {
  const std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "list").dos_code(), kDosOk);
  Handshake h;
  const pid_t holder = StartHolder(path, h);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  const pid_t waiter = fork();
  if (waiter == 0) {
    InstallSignalHandlers();
    SetSharedFileWaitCheck(HangupSignalled);
    sigset_t usr1, before, after, pending;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &before);
    sigprocmask(SIG_BLOCK, nullptr, &before);
    SharedFileLock lock(path);
    sigprocmask(SIG_BLOCK, nullptr, &after);
    sigpending(&pending);
    if (lock.status().reason().find("timed out") != std::string::npos) _exit(2);
    const Status& status = lock.status();
    if (status.dos_code() != kDosLockViolation || status.reason().find("hang-up") == std::string::npos) _exit(1);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&before, sig) != sigismember(&after, sig)) _exit(3);
    }
    if (sigismember(&pending, SharedLockWaitSignal())) _exit(4);
    _exit(0);
  }
  ASSERT_GT(waiter, 0);
  ASSERT_TRUE(WaitUntilAsleep(waiter));
  ASSERT_EQ(kill(waiter, SIGHUP), 0);
  EXPECT_EQ(WaitChild(waiter), 0);
  ASSERT_TRUE(Handshake::Send(h.to_child[1]));
  EXPECT_EQ(WaitChild(holder), 0);
}

// The lock file's ticket counter, whatever a crash or a hand left in it: the
// lock is taken, and the counter is a number again afterwards.
TEST_F(SharedFileTest, AnyTicketCounterStillGivesTheLock) {
  const std::string path = dir_ + "/FILES.BBS";
  const std::string lock_file = dir_ + "/" + kSharedLockFileName;
  ASSERT_EQ(ReplaceFileContents(path, "list").dos_code(), kDosOk);
  struct Case {
    std::string contents;
    std::string after;  // the counter's 21 bytes afterwards
  };
  const Case cases[] = {
      {"", "00000000000000000001\n"},
      {"7", "00000000000000000001\n"},
      {"not a number at all!\n", "00000000000000000001\n"},
      {"99999999999999999999\n", "00000000000000000001\n"},
      {"00000000000000000007\n", "00000000000000000008\n"},
      {std::string(4096, '\xff'), "00000000000000000001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents.substr(0, 21));
    {
      std::ofstream out(lock_file, std::ios::binary | std::ios::trunc);
      out << c.contents;
    }
    {
      SharedFileLock lock(path);
      EXPECT_EQ(lock.status().dos_code(), kDosOk) << lock.status().reason();
    }
    std::string counter;
    ASSERT_EQ(ReadWholeFile(lock_file, &counter).dos_code(), kDosOk);
    EXPECT_EQ(counter.substr(0, 21), c.after);
  }
}

// The lock file is a dot-file: no listing shows it and no wildcard of the
// interpreter deletes or copies it.
TEST_F(SharedFileTest, LockFileIsHiddenFromSearchesAndWildcards) {
  ASSERT_EQ(ReplaceFileContents(dir_ + "/FILES.BBS", "list").dos_code(), kDosOk);
  ASSERT_TRUE(fs::exists(dir_ + "/" + kSharedLockFileName));
  DirSearch search;
  DirEntry entry;
  ASSERT_EQ(FindFirst(search, entry, dir_ + "/*.*", 0).dos_code(), kDosOk);
  EXPECT_EQ(entry.name, "FILES.BBS   ");
  EXPECT_EQ(FindNext(search, entry).dos_code(), kDosNoMoreFiles);
  EXPECT_EQ(FindFirst(search, entry, dir_, "*", 0).dos_code(), kDosOk);
  EXPECT_EQ(entry.name, "FILES.BBS   ");
  EXPECT_EQ(FindNext(search, entry).dos_code(), kDosNoMoreFiles);

  DosCommandInterpreter interpreter([](std::string_view) {});
  fs::create_directories(dir_ + "/copy");
  interpreter.Run("COPY " + dir_ + "/*.* " + dir_ + "/copy", Attach::kLocal);
  EXPECT_TRUE(fs::exists(dir_ + "/copy/FILES.BBS"));
  EXPECT_FALSE(fs::exists(dir_ + "/copy/" + kSharedLockFileName));
  interpreter.Run("DEL " + dir_ + "/*.*", Attach::kLocal);
  EXPECT_FALSE(fs::exists(dir_ + "/FILES.BBS"));
  EXPECT_TRUE(fs::exists(dir_ + "/" + kSharedLockFileName));
}

// --- What a rewrite keeps -----------------------------------------------------

TEST_F(SharedFileTest, SymlinkStaysALinkAndItsTargetChanges) {
  fs::create_directories(dir_ + "/real");
  fs::create_directories(dir_ + "/area");
  std::string target = dir_ + "/real/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(target, "A.ZIP  [0] one\r\n").dos_code(), kDosOk);
  fs::create_symlink("../real/FILES.BBS", dir_ + "/area/FILES.BBS");
  std::string link = dir_ + "/area/FILES.BBS";
  EXPECT_EQ(RewriteSharedFile(link,
                              [](const std::string& old, std::string* out) {
                                *out = old + "B.ZIP  [0] two\r\n";
                                return true;
                              }).dos_code(),
            kDosOk);
  EXPECT_EQ(ReplaceFileContents(link, Read(link) + "C.ZIP  [0] three\r\n").dos_code(), kDosOk);
  EXPECT_EQ(OverwriteSharedRecord(link, "X").dos_code(), kDosOk);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../real/FILES.BBS");
  EXPECT_EQ(Read(target), "X.ZIP  [0] one\r\nB.ZIP  [0] two\r\nC.ZIP  [0] three\r\n");
  // The lock lives beside the real file, where every link meets.
  EXPECT_TRUE(fs::exists(dir_ + "/real/" + kSharedLockFileName));
  EXPECT_FALSE(fs::exists(dir_ + "/area/" + kSharedLockFileName));
}

TEST_F(SharedFileTest, RewriteKeepsModeAndOwner) {
  std::string path = dir_ + "/EXITINFO.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "old").dos_code(), kDosOk);
  const bool root = geteuid() == 0;
  const uid_t uid = root ? 4321 : geteuid();
  const gid_t gid = root ? 8765 : getegid();
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(ReplaceFileContents(path, "new").dos_code(), kDosOk);
  ASSERT_EQ(RewriteSharedFile(path,
                              [](const std::string& old, std::string* out) {
                                *out = old + "er";
                                return true;
                              }).dos_code(),
            kDosOk);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(Read(path), "newer");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  if (!root) GTEST_SKIP() << "owner change checked only as root";
}

TEST_F(SharedFileTest, ReadOnlyFileIsRefusedNotRewritten) {
  std::string path = dir_ + "/EXITINFO.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "keep").dos_code(), kDosOk);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(ReplaceFileContents(path, "lost").dos_code(), kDosAccessDenied);
  EXPECT_EQ(OverwriteSharedRecord(path, "lost").dos_code(), kDosAccessDenied);
  EXPECT_EQ(RewriteSharedFile(path, [](const std::string&, std::string* out) {
              *out = "lost";
              return true;
            }).dos_code(),
            kDosAccessDenied);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
  EXPECT_EQ(Read(path), "keep");
}

// A body's result as the child's exit code: a status's DOS code.
int ExitCodeOf(const Status& status) { return Number(status.dos_code()); }
int ExitCodeOf(int code) { return code; }

// Runs `body` in a child that may not create files in dir_ (as an
// unprivileged user when the test runs as root, which ignores directory
// modes); the files it is to write belong to that user.
template <typename Body>
int RunWithoutDirectoryWrite(const std::string& dir, const std::vector<std::string>& files, Body body) {
  const bool root = geteuid() == 0;
  const uid_t nobody = 65534;
  for (const std::string& f : files) {
    if (root && chown(f.c_str(), nobody, nobody) != 0) return -2;
  }
  if (chmod(dir.c_str(), 0555) != 0) return -2;
  pid_t child = fork();
  if (child == 0) {
    if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(99);
    int probe = open((dir + "/probe").c_str(), O_WRONLY | O_CREAT, 0644);
    if (probe >= 0) _exit(98);  // the directory is writable after all
    _exit(ExitCodeOf(body()));
  }
  int code = WaitChild(child);
  chmod(dir.c_str(), 0755);
  return code;
}

TEST_F(SharedFileTest, DirectoryWithoutWriteStillRewritesAWritableFileInPlace) {
  // Once without a lock file (the lock is then on the file itself), once
  // with one the door may open.
  for (bool lock_file_there : {false, true}) {
    SCOPED_TRACE(lock_file_there);
    std::string path = dir_ + "/FILES.BBS";
    std::string record = dir_ + "/EXITINFO.BBS";
    fs::remove(dir_ + "/" + kSharedLockFileName);
    ASSERT_EQ(ReplaceFileContents(path, "A.ZIP  [0] one\r\nB.ZIP  [0] two\r\n").dos_code(), kDosOk);
    ASSERT_EQ(ReplaceFileContents(record, "0123456789tail").dos_code(), kDosOk);
    std::vector<std::string> files = {path, record};
    if (lock_file_there) {
      files.push_back(dir_ + "/" + kSharedLockFileName);
    } else {
      fs::remove(dir_ + "/" + kSharedLockFileName);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    int code = RunWithoutDirectoryWrite(dir_, files, [&] {
      if (!RewriteSharedFile(path, [](const std::string& old, std::string* out) {
            *out = old.substr(0, old.find('\n') + 1);  // shorter: the rest must go
            return true;
          }).ok()) {
        return 1;
      }
      if (!OverwriteSharedRecord(record, "ABCDEFGHIJ").ok()) return 2;
      SharedFileLock lock(path);
      if (lock.status().dos_code() != kDosOk || lock.in_place() == lock_file_there) return 3;
      SharedFileLock nested(path);
      return nested.status().dos_code() == kDosLockViolation ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Read(path), "A.ZIP  [0] one\r\n");
    EXPECT_EQ(Read(record), "ABCDEFGHIJtail");
    EXPECT_EQ(Names(), (std::vector<std::string>{"EXITINFO.BBS", "FILES.BBS"}));
  }
}

// More pieces than one writev takes, empty ones among them, written in
// place too (a directory the door may not create files in) over a longer
// file, which must be cut to the new length.
TEST_F(SharedFileTest, PiecesAreWrittenInOrderAndWhole) {
  std::vector<std::string> texts;
  for (int i = 0; i < 2500; ++i) texts.push_back(i % 7 == 0 ? std::string() : "piece " + std::to_string(i) + "\r\n");
  texts.push_back(std::string(300000, 'z'));  // more than a pipe or socket would take at once
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& t : texts) joined += t;
  const std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileWithPieces(path, pieces).dos_code(), kDosOk);
  EXPECT_EQ(Read(path), joined);
  EXPECT_EQ(Names(), std::vector<std::string>{"FILES.BBS"});

  ASSERT_EQ(ReplaceFileContents(path, joined + joined).dos_code(), kDosOk);
  const int code = RunWithoutDirectoryWrite(dir_, {path, dir_ + "/" + kSharedLockFileName}, [&] {
    return ReplaceFileWithPieces(path, pieces, Durability::kUnsynced);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(path), joined);
}

// An unsynced copy over an existing one goes through the spare beside it:
// whole after every replacement, longer or shorter than before, keeping the
// copy's mode; whatever stands at the spare's name that is no plain file of
// its own with one link (a symlink, a second link of another file) is never
// written through.
TEST_F(SharedFileTest, UnsyncedCopyGoesThroughTheSpareAndNeverThroughALink) {
  const std::string path = dir_ + "/files.bak";
  const std::string spare = dir_ + "/" + kSharedSparePrefix + "files.bak";
  ASSERT_EQ(ReplaceFileContents(path, "first").dos_code(), kDosOk);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  for (const std::string& text : {std::string(70000, 'a'), std::string("short"), std::string(90000, 'b'),
                                  std::string(), std::string("last one")}) {
    const std::string_view piece = text;
    const Status replaced = ReplaceFileWithPieces(path, std::span<const std::string_view>(&piece, 1), Durability::kUnsynced);
    ASSERT_EQ(replaced.dos_code(), kDosOk);
    EXPECT_EQ(Read(path), text);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_TRUE(fs::exists(spare));

  const std::string outside = dir_ + "/outside.txt";
  std::ofstream(outside) << "not ours";
  fs::remove(spare);
  fs::create_symlink(outside, spare);
  const std::string_view one = "through a symlink";
  ASSERT_EQ(ReplaceFileWithPieces(path, std::span<const std::string_view>(&one, 1), Durability::kUnsynced).dos_code(), kDosOk);
  EXPECT_EQ(Read(path), one);
  EXPECT_EQ(Read(outside), "not ours");

  fs::remove(spare);
  fs::create_hard_link(outside, spare);
  const std::string_view two = "through a second link";
  ASSERT_EQ(ReplaceFileWithPieces(path, std::span<const std::string_view>(&two, 1), Durability::kUnsynced).dos_code(), kDosOk);
  EXPECT_EQ(Read(path), two);
  EXPECT_EQ(Read(outside), "not ours");
}

// A node that locks the file itself (it cannot make the lock file) and one
// that holds the lock file exclude each other.
TEST_F(SharedFileTest, LockFileHolderExcludesAFileLockingNode) {
  std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "list").dos_code(), kDosOk);
  fs::remove(dir_ + "/" + kSharedLockFileName);
  SharedFileLock held(path);
  ASSERT_EQ(held.status().dos_code(), kDosOk);
  ASSERT_FALSE(held.in_place());
  // The lock file is not this node's to open: it falls back to the file.
  ASSERT_EQ(chmod((dir_ + "/" + kSharedLockFileName).c_str(), 0444), 0);
  int code = RunWithoutDirectoryWrite(dir_, {path}, [&] {
    SharedFileLock waiting(path, 200);
    if (waiting.status().dos_code() != kDosLockViolation) return 1;
    return waiting.status().reason().find(path) != std::string::npos ? 0 : 2;  // the file's own lock
  });
  EXPECT_EQ(code, 0);
}

TEST_F(SharedFileTest, LeftoverTemporariesAreRemovedByTheNextRewrite) {
  const std::string leftovers[] = {".qelmo-tmp.EXITINFO.BBS.a1B2c3", ".qelmo-tmp.FILES.BBS.zzzzzz"};
  for (const std::string& name : leftovers) {
    std::ofstream(dir_ + "/" + name) << std::string(1307, 'r');
  }
  std::ofstream(dir_ + "/.sysop-notes") << "mine";
  std::ofstream(dir_ + "/.EXITINFO.BBS.XXXXXX") << "not ours to judge";
  ASSERT_EQ(ReplaceFileContents(dir_ + "/FILES.BBS", "list").dos_code(), kDosOk);
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(dir_ + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(dir_ + "/.sysop-notes"));
  EXPECT_TRUE(fs::exists(dir_ + "/.EXITINFO.BBS.XXXXXX"));
}

// A kill in the middle of a rewrite leaves the old file whole and a
// temporary that the next rewrite clears away.
TEST_F(SharedFileTest, KilledRewriteLeavesTheOldFileAndNoLastingTemporary) {
  std::string path = dir_ + "/FILES.BBS";
  ASSERT_EQ(ReplaceFileContents(path, "old").dos_code(), kDosOk);
  Handshake h;
  pid_t child = fork();
  if (child == 0) {
    RewriteSharedFile(path, [&](const std::string&, std::string* out) {
      *out = std::string(1 << 20, 'n');
      Handshake::Send(h.to_parent[1]);
      Handshake::Wait(h.to_child[0]);  // killed here
      return true;
    });
    _exit(0);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(Handshake::Wait(h.to_parent[0]));
  // Leave a temporary as a kill after mkstemp would.
  std::ofstream(dir_ + "/" + kSharedTempPrefix + "FILES.BBS.k1ll3d") << "half";
  kill(child, SIGKILL);
  EXPECT_EQ(WaitChild(child), -1);
  EXPECT_EQ(Read(path), "old");
  ASSERT_EQ(ReplaceFileContents(path, "next").dos_code(), kDosOk);  // the dead holder's lock is gone with it
  EXPECT_EQ(Names(), std::vector<std::string>{"FILES.BBS"});
}

TEST_F(SharedFileTest, OverwriteRecordWritesInPlaceAndKeepsWhatFollows) {
  std::string path = dir_ + "/EXITINFO.BBS";
  std::string old_record(1307, 'o');
  ASSERT_EQ(ReplaceFileContents(path, old_record + "extra").dos_code(), kDosOk);
  ASSERT_EQ(link(path.c_str(), (dir_ + "/hard").c_str()), 0);
  std::string new_record(1307, 'n');
  new_record[0] = '\0';
  ASSERT_EQ(OverwriteSharedRecord(path, new_record).dos_code(), kDosOk);
  EXPECT_EQ(Read(dir_ + "/hard"), new_record + "extra");  // same inode: no rename
  EXPECT_EQ(OverwriteSharedRecord(dir_ + "/MISSING.BBS", new_record).dos_code(), kDosFileNotFound);
  EXPECT_FALSE(fs::exists(dir_ + "/MISSING.BBS"));
  fs::create_directories(dir_ + "/adir");
  EXPECT_EQ(OverwriteSharedRecord(dir_ + "/adir", new_record).dos_code(), kDosAccessDenied);
}

// --- Reading ------------------------------------------------------------------

TEST_F(SharedFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
  std::string fifo = dir_ + "/Qelmo.cnf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // nobody writes: open must not wait
  std::string contents = "stale";
  EXPECT_EQ(ReadWholeFile(fifo, &contents).dos_code(), kDosAccessDenied);
  EXPECT_EQ(contents, "");
  const Result<UniqueFd> from_fifo = OpenFileForReading(fifo);
  EXPECT_EQ(from_fifo.status().dos_code(), kDosAccessDenied);
  EXPECT_FALSE(from_fifo.ok());  // no descriptor
  EXPECT_EQ(ReadWholeFile("/dev/zero", &contents, nullptr, kSmallFileLimit).dos_code(), kDosAccessDenied);
  EXPECT_EQ(ReadWholeFile(dir_, &contents).dos_code(), kDosAccessDenied);
  bool exists = true;
  EXPECT_EQ(ReadWholeFile(fifo, &contents, &exists).dos_code(), kDosAccessDenied);
  EXPECT_FALSE(exists);

  std::string path = dir_ + "/big";
  ASSERT_EQ(ReplaceFileContents(path, std::string(100, 'b')).dos_code(), kDosOk);
  EXPECT_EQ(ReadWholeFile(path, &contents, nullptr, 100).dos_code(), kDosOk);
  EXPECT_EQ(contents.size(), 100u);
  EXPECT_EQ(ReadWholeFile(path, &contents, nullptr, 99).dos_code(), kDosOutOfMemory);
  EXPECT_EQ(contents, "");
  const Result<UniqueFd> opened = OpenFileForReading(path);
  ASSERT_EQ(opened.status().dos_code(), kDosOk);
  EXPECT_GE(opened->get(), 0);
  EXPECT_EQ(fcntl(opened->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(SharedFileTest, NulByteInAHostPathIsRefused) {
  std::string real = dir_ + "/SYS";
  ASSERT_EQ(ReplaceFileContents(real, "log\r\n").dos_code(), kDosOk);
  std::string nul = real + std::string("\0TEM.LOG", 8);
  std::string contents;
  EXPECT_EQ(ReadWholeFile(nul, &contents).dos_code(), kDosPathNotFound);
  EXPECT_EQ(OpenFileForReading(nul).status().dos_code(), kDosPathNotFound);
  EXPECT_EQ(ReplaceFileContents(nul, "x").dos_code(), kDosPathNotFound);
  EXPECT_EQ(OverwriteSharedRecord(nul, "x").dos_code(), kDosPathNotFound);
  EXPECT_EQ(AppendLogLine(nul, "line\r\n").dos_code(), kDosPathNotFound);
  EXPECT_EQ(RewriteSharedFile(nul, [](const std::string&, std::string*) { return true; }).dos_code(), kDosPathNotFound);
  EXPECT_EQ(SharedFileLock(nul).status().dos_code(), kDosPathNotFound);
  EXPECT_EQ(Read(real), "log\r\n");
}

}  // namespace
}  // namespace qelmo
