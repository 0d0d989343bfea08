// The serial back end on a pseudo-terminal standing in for a port: the test
// opens the pty slave by its path, as the door opens /dev/ttyS0, and plays
// the caller's modem on the master side.
#include "platform/link/link_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/support/link_test_util.h"

namespace qelmo {
namespace {

bool WaitReadable(int fd, int timeout_ms = 5000) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s + "\r\n\x7f\xff\x03\x11\x13\x1a";
}

class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master_, name, sizeof name), 0);
    path_ = name;
    // A second opening of the port shows its modes as the link left them.
    observer_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(observer_, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(observer_, &t), 0);
    cfsetospeed(&t, B2400);  // as the BBS would have set the line
    cfsetispeed(&t, B2400);
    ASSERT_EQ(tcsetattr(observer_, TCSANOW, &t), 0);
    ASSERT_EQ(tcgetattr(observer_, &original_), 0);
    link_ = std::make_unique<SerialLink>(path_);
  }
  void TearDown() override {
    link_.reset();
    if (observer_ >= 0) close(observer_);
    if (master_ >= 0) close(master_);
  }

  int master_ = -1;
  int observer_ = -1;
  std::string path_;
  struct termios original_ = {};
  std::unique_ptr<SerialLink> link_;
};

TEST_F(PtyPortTest, RawModeKeepsSpeedAndIsUndoneOnDeinitialise) {
  ASSERT_TRUE(link_->Initialise());
  struct termios t;
  ASSERT_EQ(tcgetattr(observer_, &t), 0);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  link_->Deinitialise();
  ASSERT_EQ(tcgetattr(observer_, &t), 0);
  EXPECT_EQ(t.c_lflag, original_.c_lflag);
  EXPECT_EQ(t.c_iflag, original_.c_iflag);
  EXPECT_EQ(t.c_oflag, original_.c_oflag);
  EXPECT_EQ(t.c_cflag, original_.c_cflag);
  EXPECT_EQ(link_->CallerDescriptor(), -1);  // the device is closed
}

TEST_F(PtyPortTest, EveryByteValuePassesBothWays) {
  ASSERT_TRUE(link_->Initialise());
  EXPECT_GE(link_->CallerDescriptor(), 0);
  const std::string all = AllBytes();
  link_->WriteBlock(all);
  EXPECT_EQ(ReadMaster(master_, all.size()), all);
  ASSERT_EQ(write(master_, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  EXPECT_EQ(ReadFromLink(*link_, all.size()), all);
  EXPECT_EQ(link_->ReadByte(), -1);
  EXPECT_TRUE(link_->Status().carrier);  // no modem lines: carrier is assumed
}

TEST_F(PtyPortTest, OutputTheLineCannotTakeWaitsAndIsEstimated) {
  ASSERT_TRUE(link_->Initialise());
  EXPECT_EQ(link_->DrainEstimateMs(), 0);
  EXPECT_TRUE(link_->Status().transmit_empty);
  // Far more than the pty holds while no one reads the other end: the link
  // keeps the rest and nothing blocks.
  const std::string big(1 << 20, 'x');
  link_->WriteBlock(big);
  EXPECT_GT(link_->TransmitQueued(), 0u);
  EXPECT_LT(link_->TransmitQueued(), big.size());
  EXPECT_FALSE(link_->Status().transmit_empty);
  EXPECT_TRUE(link_->WantedEvents() & POLLOUT);
  // 2400 bit/s, 10 bits a byte: at least the queued bytes' time.
  EXPECT_GE(link_->DrainEstimateMs(), static_cast<int>(link_->TransmitQueued() * 10 * 1000 / 2400));

  link_->PurgeTransmit();
  EXPECT_EQ(link_->TransmitQueued(), 0u);
  // Whatever the pty still holds is taken by the caller's side.
  char buf[65536];
  while (WaitReadable(master_, 0) && read(master_, buf, sizeof buf) > 0) {
  }
  bool empty = false;
  for (int i = 0; i < 50 && !(empty = link_->Status().transmit_empty); ++i) Pump(*link_, 100);
  EXPECT_TRUE(empty);
  link_->WriteBlock("after");
  EXPECT_EQ(ReadMaster(master_, 5), "after");
}

TEST_F(PtyPortTest, PurgeReceiveDropsWhatArrived) {
  ASSERT_TRUE(link_->Initialise());
  ASSERT_EQ(write(master_, "abc", 3), 3);
  EXPECT_EQ(ReadFromLink(*link_, 1), "a");  // the rest is in the link's buffer
  ASSERT_EQ(write(master_, "def", 3), 3);
  WaitReadable(link_->Descriptor());  // "def" is now in the port's queue
  link_->PurgeReceive();
  EXPECT_EQ(link_->ReadByte(), -1);
  ASSERT_EQ(write(master_, "z", 1), 1);
  EXPECT_EQ(ReadFromLink(*link_, 1), "z");
}

TEST_F(PtyPortTest, ClosingTheMasterIsCarrierLoss) {
  ASSERT_TRUE(link_->Initialise());
  link_->SetDtr(false);  // a pty has no DTR; the request is simply refused
  link_->SetDtr(true);
  EXPECT_TRUE(link_->Status().carrier);
  close(master_);
  master_ = -1;
  for (int i = 0; i < 50 && link_->Status().carrier; ++i) Pump(*link_, 100);
  EXPECT_FALSE(link_->Status().carrier);
  EXPECT_EQ(link_->Descriptor(), -1);
  link_->Deinitialise();  // must not wait on the dead line
}

TEST_F(PtyPortTest, LineDroppedWhenTheMasterClosesWithoutReading) {
  ASSERT_TRUE(link_->Initialise());
  ASSERT_EQ(write(master_, "rz\r", 3), 3);
  EXPECT_FALSE(link_->LineDropped());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(link_->LineDropped());
}

TEST(SerialLinkTest, InitialiseFailsForMissingOrNonTerminalDevice) {
  EXPECT_FALSE(SerialLink("/nonexistent/ttyS9").Initialise());
  EXPECT_FALSE(SerialLink("/dev/null").Initialise());
}

TEST(SerialLinkTest, BaudOfSpeedCodes) {
  EXPECT_EQ(SerialLink::BaudOf(B300), 300);
  EXPECT_EQ(SerialLink::BaudOf(B2400), 2400);
  EXPECT_EQ(SerialLink::BaudOf(B38400), 38400);
  EXPECT_EQ(SerialLink::BaudOf(B115200), 115200);
  EXPECT_EQ(SerialLink::BaudOf(B0), 0);
}

// The port nobody named (QELMO_COMn unset) is used only when a serial port
// answers there: a pty at that path, a missing device and a plain file are
// refused, each with its reason; a named device may be a pty.
TEST_F(PtyPortTest, DefaultDeviceMustBeASerialPort) {
  SerialLink guessed(path_, true);
  EXPECT_FALSE(guessed.Initialise());
  EXPECT_EQ(guessed.FailureReason(), "no serial port there");
  SerialLink named(path_);
  EXPECT_TRUE(named.Initialise());
  EXPECT_EQ(named.FailureReason(), "");
  named.Deinitialise();
  SerialLink missing("/dev/qelmo-no-such-port", true);
  EXPECT_FALSE(missing.Initialise());
  EXPECT_EQ(missing.FailureReason(), "No such file or directory");
  char plain[] = "/tmp/qelmo-not-a-port-XXXXXX";
  const int fd = mkstemp(plain);
  ASSERT_GE(fd, 0);
  close(fd);
  SerialLink file(plain);
  EXPECT_FALSE(file.Initialise());
  EXPECT_EQ(file.FailureReason(), "not a serial device (Inappropriate ioctl for device)");
  unlink(plain);
}

}  // namespace
}  // namespace qelmo
