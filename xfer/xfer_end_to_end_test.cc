// qelmo-xfer as built, against real lrzsz on the other end of a socketpair.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/text_util.h"
#include "common/transfer_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_processes.h"

namespace qelmo {
namespace {

const std::string kXfer = std::string(QELMO_BIN_DIR) + "/qelmo-xfer";

// Signal 0 delivers nothing and only tests whether the group exists. ESRCH is required because
// EPERM would mean that members remain. The tests pass the adapter's pid, taking it to lead its
// own group.
bool GroupGone(pid_t pgid) { return kill(-pgid, 0) != 0 && errno == ESRCH; }

// The fixed seed gives the same bytes on each run. The low eight bits of each number are kept, so
// control and high bytes turn up in the stream too.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

// Gives each test a fresh directory tree that the adapter sees as drive C. RunPair starts both
// programs, waits for them and leaves their exit codes in xfer_code_ and peer_code_; the test then
// compares LogLines with lines built by Line. Tests that must step in during a transfer start the
// processes themselves.
class XferEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = dir_.MakeDir("Area");
    recv_ = dir_.MakeDir("recv");
    up_ = dir_.MakeDir("UP");
    // Becomes the adapter's TMPDIR and starts empty, so a later rmdir succeeds only if nothing was
    // left in it.
    tmp_ = dir_.MakeDir("tmp");
    err_fd_ = open(dir_.Path("xfer.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    null_fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    drive_ = "QELMO_DRIVE_C=" + dir_.path();
    tmpdir_ = "TMPDIR=" + tmp_;
  }
  void TearDown() override {
    close(err_fd_);
    close(null_fd_);
  }

  // DSZLOG is a DOS path on drive C, so the log lands at the top of dir_, where LogLines reads it.
  std::vector<std::string> XferEnv() { return {drive_, "DSZLOG=C:\\DSZ.LOG", tmpdir_}; }

  // Runs `xfer_argv` (after qelmo-xfer) on one end and `peer` on the other.
  void RunPair(const std::vector<std::string>& xfer_words, const std::vector<std::string>& peer,
               const std::string& xfer_cwd, const std::string& peer_cwd) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::vector<std::string> argv = {kXfer};
    argv.insert(argv.end(), xfer_words.begin(), xfer_words.end());
    pid_t xfer = StartOnLine(argv, sv[0], xfer_cwd, err_fd_, XferEnv());
    pid_t other = StartOnLine(peer, sv[1], peer_cwd, null_fd_);
    // The children hold their own ends by now. A copy left open here would keep one side from
    // seeing end of file when the other exits, and the waits below could hang.
    close(sv[0]);
    close(sv[1]);
    xfer_code_ = WaitForChild(xfer);
    peer_code_ = WaitForChild(other);
    EXPECT_TRUE(GroupGone(xfer));
  }

  std::vector<std::string> LogLines() {
    std::vector<std::string> out;
    std::string log = dir_.Read("DSZ.LOG");
    // The lines are views into log, so they are copied before log goes away.
    for (std::string_view line : SplitLines(log, 1000)) out.emplace_back(line);
    EXPECT_EQ(log.empty() || log.substr(log.size() - 2) == "\r\n", true);
    return out;
  }

  // Drops the closing CR LF to match LogLines. In these tests z marks a file sent, Z one received
  // and E a failure with 0 bytes.
  static std::string Line(char letter, uint64_t bytes, const std::string& name) {
    std::string line = FormatTransferLogLine(letter, bytes, name);
    return line.substr(0, line.size() - 2);
  }

  TempDir dir_;
  std::string area_, recv_, up_, tmp_, drive_, tmpdir_;
  int err_fd_ = -1;
  int null_fd_ = -1;
  // Starts at -1 so that a RunPair that stops at its ASSERT does not look like success.
  int xfer_code_ = -1;
  int peer_code_ = -1;
};

TEST_F(XferEndToEnd, SendsFilesAndListsToRealRz) {
  std::string a = RandomBytes(30000, 1), b = "hello\r\n", dash = RandomBytes(5000, 2);
  dir_.Write("Area/A.ZIP", a);
  dir_.Write("Area/b.txt", b);
  dir_.Write("Area/-dash", dash);
  dir_.Write("DL.LST", "C:\\AREA\\B.TXT\r\n  C:\\AREA\\-dash\r\n\r\n");
  RunPair({"sz", "-b", "C:\\AREA\\A.ZIP", "@C:\\DL.LST"}, {"rz"}, dir_.path(), recv_);
  EXPECT_EQ(xfer_code_, 0);
  EXPECT_EQ(peer_code_, 0);
  EXPECT_EQ(dir_.Read("recv/A.ZIP"), a);
  // The receiver gets the name as it is on disk, b.txt, while the log keeps the list's spelling,
  // B.TXT.
  EXPECT_EQ(dir_.Read("recv/b.txt"), b);
  EXPECT_EQ(dir_.Read("recv/-dash"), dash);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line('z', 30000, "C:\\AREA\\A.ZIP"),
                                                  Line('z', 7, "C:\\AREA\\B.TXT"),
                                                  Line('z', 5000, "C:\\AREA\\-dash")}));
  // The driver's report went to the local side, not down the link.
  EXPECT_NE(dir_.Read("xfer.err").find("Sending: A.ZIP"), std::string::npos);
}

TEST_F(XferEndToEnd, FileTheReceiverRefusesIsFailed) {
  dir_.Write("Area/ONE.ZIP", "one");
  dir_.Write("Area/TWO.ZIP", "two, new");
  dir_.Write("recv/TWO.ZIP", "two, kept");  // rz without -y keeps it
  // Two kinds of failure in one run: the receiver skips TWO.ZIP, and NONE.ZIP does not exist. Both
  // are logged as E, and ONE.ZIP still goes through.
  RunPair({"sz", "C:\\AREA\\ONE.ZIP", "C:\\AREA\\TWO.ZIP", "C:\\AREA\\NONE.ZIP"}, {"rz"}, dir_.path(), recv_);
  EXPECT_EQ(xfer_code_, 1);
  EXPECT_EQ(dir_.Read("recv/ONE.ZIP"), "one");
  EXPECT_EQ(dir_.Read("recv/TWO.ZIP"), "two, kept");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line('z', 3, "C:\\AREA\\ONE.ZIP"),
                                                  Line('E', 0, "C:\\AREA\\TWO.ZIP"),
                                                  Line('E', 0, "C:\\AREA\\NONE.ZIP")}));
}

TEST_F(XferEndToEnd, TenMegabytesAreLoggedAtTheirSizeAndReadBack) {
  std::string big = RandomBytes(10 * 1024 * 1024, 3);
  dir_.Write("Area/BIG.BIN", big);
  RunPair({"sz", "C:\\AREA\\BIG.BIN"}, {"rz"}, dir_.path(), recv_);
  EXPECT_EQ(xfer_code_, 0);
  // Compared with == so that a mismatch does not print ten megabytes.
  EXPECT_TRUE(dir_.Read("recv/BIG.BIN") == big);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  TransferLogEntry entry;
  ASSERT_TRUE(ParseTransferLogLine(lines[0], &entry));
  EXPECT_EQ(entry.result_letter, 'z');
  // 10 * 1024 * 1024 = 10485760, an eight-digit count; bytes_text shows that the log holds all of
  // its digits.
  EXPECT_EQ(entry.bytes, 10485760u);
  EXPECT_EQ(entry.bytes_text, "10485760");
  EXPECT_EQ(entry.name, "C:\\AREA\\BIG.BIN");
}

TEST_F(XferEndToEnd, NamedReceiveStoresUnderTheNameAndRefusesTheRest) {
  std::string first = RandomBytes(20000, 4);
  dir_.Write("Area/evil.txt", first);
  dir_.Write("Area/second.txt", "second");
  // Two files meet one name: the first is stored as STORED.ZIP and the second refused, hence the
  // exit code 1.
  RunPair({"rz", "C:\\UP\\STORED.ZIP"}, {"sz", area_ + "/evil.txt", area_ + "/second.txt"}, dir_.path(),
          dir_.path());
  EXPECT_EQ(xfer_code_, 1);
  EXPECT_EQ(dir_.Read("UP/STORED.ZIP"), first);
  EXPECT_FALSE(dir_.Exists("UP/evil.txt"));
  EXPECT_FALSE(dir_.Exists("UP/second.txt"));
  // The adapter runs in dir_, so a stray second file could also have landed here.
  EXPECT_FALSE(dir_.Exists("second.txt"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line('Z', 20000, "C:\\UP\\STORED.ZIP"),
                                                  Line('E', 0, "second.txt")}));
  EXPECT_TRUE(dir_.Exists("tmp"));
  EXPECT_EQ(rmdir(tmp_.c_str()), 0) << "the private receive directory was left behind";
}

TEST_F(XferEndToEnd, NamedReceiveNeverReplacesAFile) {
  dir_.Write("UP/STORED.ZIP", "old");
  dir_.Write("Area/new.zip", "new");
  RunPair({"rz", "C:\\UP\\STORED.ZIP"}, {"sz", area_ + "/new.zip"}, dir_.path(), dir_.path());
  EXPECT_EQ(xfer_code_, 1);
  EXPECT_EQ(peer_code_, 0);  // the sender was told: skipped
  EXPECT_EQ(dir_.Read("UP/STORED.ZIP"), "old");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line('E', 0, "new.zip")}));
}

TEST_F(XferEndToEnd, ReceiveIntoTheDirectoryKeepsPathsOutAndFilesWhole) {
  dir_.Write("Area/GOOD.ZIP", "good");
  dir_.Write("Area/HAVE.ZIP", "new");
  dir_.Write("Area/two words.zip", "blank");
  dir_.Write("UP/HAVE.ZIP", "have");
  // No name is given and the adapter runs in UP, so files arrive under the sender's names. The one
  // with a blank fails, which makes the exit code 1.
  RunPair({"rz"}, {"sz", area_ + "/GOOD.ZIP", area_ + "/HAVE.ZIP", area_ + "/two words.zip"}, up_, dir_.path());
  EXPECT_EQ(xfer_code_, 1);
  EXPECT_EQ(dir_.Read("UP/GOOD.ZIP"), "good");
  // A name the directory has already is stored beside it, never over it.
  EXPECT_EQ(dir_.Read("UP/HAVE.ZIP"), "have");
  EXPECT_EQ(dir_.Read("UP/HAVE~1.ZIP"), "new");
  EXPECT_FALSE(dir_.Exists("UP/two words.zip"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line('Z', 4, "C:\\UP\\GOOD.ZIP"),
                                                  Line('Z', 3, "C:\\UP\\HAVE~1.ZIP"),
                                                  Line('E', 0, "two?words.zip")}));
  EXPECT_EQ(rmdir(tmp_.c_str()), 0) << "the private receive directory was left behind";
  // The second run needs its TMPDIR again after the rmdir above.
  ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);

  // A sender's path that climbs out is refused by the driver itself.
  unlink(dir_.Path("DSZ.LOG").c_str());
  // With -f, sz sends the path along with the name. The path resolves from up_, so the sender can
  // open the file and the refusal has to come from the receiving side.
  RunPair({"rz"}, {"sz", "-f", "../Area/GOOD.ZIP"}, up_, up_);
  EXPECT_NE(xfer_code_, 0);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line('E', 0, "../Area/GOOD.ZIP")}));
}

// Relays bytes between two descriptors until `limit` bytes went from `a`
// to `b`, then kills `victim`.
void RelayThenKill(int a, int b, size_t limit, pid_t victim) {
  // Counts bytes from a to b only; replies from b are relayed but do not bring the kill nearer.
  size_t forwarded = 0;
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is accepted too, so that data still queued is read before read returns 0.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // End of file or an error ends the relay without a kill, so the victim must have more than
      // limit bytes to send.
      if (n <= 0) return;
      int to = i == 0 ? b : a;
      // write may take fewer bytes than asked, so the rest goes out in further rounds.
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
        if (w <= 0) return;
        done += w;
      }
      if (i == 0) forwarded += static_cast<size_t>(n);
      // Tested after a whole buffer has gone out, so up to 8191 bytes beyond limit may pass.
      if (forwarded >= limit) {
        kill(victim, SIGKILL);
        return;
      }
    }
  }
}

TEST_F(XferEndToEnd, KilledSenderGivesNoReceivedFile) {
  dir_.Write("Area/BIG.BIN", RandomBytes(4 * 1024 * 1024, 5));
  int sender[2], receiver[2];
  // Two socket pairs put this process in the middle, where it can count the bytes.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sender), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, receiver), 0);
  pid_t sz = StartOnLine({"sz", area_ + "/BIG.BIN"}, sender[1], dir_.path(), null_fd_);
  pid_t xfer = StartOnLine({kXfer, "rz", "C:\\UP\\BIG.BIN"}, receiver[1], dir_.path(), err_fd_, XferEnv());
  close(sender[1]);
  close(receiver[1]);
  // The kill comes after 1 MiB of a 4 MiB file, so the receiver is left with only a part.
  RelayThenKill(sender[0], receiver[0], 1024 * 1024, sz);
  // Closing the relay's ends lets the adapter see the line drop; left open, it could go on waiting
  // for data.
  close(sender[0]);
  close(receiver[0]);
  // A child killed by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(WaitForChild(sz), 128 + SIGKILL);
  EXPECT_NE(WaitForChild(xfer), 0);
  EXPECT_TRUE(GroupGone(xfer));
  EXPECT_FALSE(dir_.Exists("UP/BIG.BIN"));
  // A failure line may be there; a Z line would claim a file that never arrived whole.
  for (const std::string& line : LogLines()) EXPECT_NE(line[0], 'Z') << line;
  EXPECT_EQ(rmdir(tmp_.c_str()), 0);
}

TEST_F(XferEndToEnd, TerminationReachesTheDriver) {
  int sv[2];
  int err[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  pid_t xfer = StartOnLine({kXfer, "rz"}, sv[0], up_, err[1], XferEnv());
  // With this copy closed, read returns 0 if the adapter dies early, so the ASSERT below fails
  // instead of hanging.
  close(err[1]);
  // Wait for the driver's greeting on the local side: it is running.
  std::string seen;
  char buffer[256];
  // The phrase may be split between two reads, so the search covers all text so far.
  while (seen.find("waiting to receive") == std::string::npos) {
    ssize_t n = read(err[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0) << seen;
    seen.append(buffer, static_cast<size_t>(n));
  }
  // Sent to the adapter alone, not to its group, so GroupGone below tests that the adapter took
  // the driver down with it. sv[1] stays open until after the wait, so a dropped line cannot be
  // what ended them.
  kill(xfer, SIGTERM);
  EXPECT_GE(WaitForChild(xfer), 128);
  EXPECT_TRUE(GroupGone(xfer));
  close(err[0]);
  close(sv[0]);
  close(sv[1]);
  for (const std::string& line : LogLines()) EXPECT_NE(line[0], 'Z') << line;
  EXPECT_EQ(rmdir(tmp_.c_str()), 0) << "the private receive directory was left behind";
}

}  // namespace
}  // namespace qelmo
