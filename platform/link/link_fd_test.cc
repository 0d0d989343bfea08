#include "platform/link/link_fd.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "tests/support/link_test_util.h"

namespace qelmo {
namespace {

// Bytes 0-255 repeated with a varying step, so a dropped, doubled or swapped
// byte anywhere shows.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>((i & 0xFF) ^ ((x >> 16) & 0x0F));
  }
  return s;
}

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Reads from `fd` until end of file.
std::string ReadAll(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

void WriteAllBlocking(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t r = write(fd, data.data(), data.size());
    if (r <= 0) return;
    data.remove_prefix(static_cast<size_t>(r));
  }
}

class SocketPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    link_ = FdLink::ForDescriptor(fds_[0]);
  }
  void TearDown() override {
    link_.reset();
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int door_fd() const { return fds_[0]; }
  int peer_fd() const { return fds_[1]; }
  void ClosePeer() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  void CloseDoorSide() {
    close(fds_[0]);
    fds_[0] = -1;
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<FdLink> link_;
};

TEST_F(SocketPairTest, MegabyteArrivesIntactAndInOrder) {
  ASSERT_TRUE(link_->Initialise());
  const std::string data = Pattern(1 << 20, 7);
  std::string received;
  std::thread reader([&] { received = ReadAll(peer_fd()); });
  // Pieces of changing size, as a listing prints them; wait like the console
  // does whenever the link says its queue is full.
  size_t at = 0;
  for (size_t piece = 1; at < data.size(); piece = piece * 7 % 6007 + 1) {
    size_t n = std::min(piece, data.size() - at);
    link_->WriteBlock(std::string_view(data).substr(at, n));
    at += n;
    for (int i = 0; i < 1000 && !link_->Status().transmit_empty; ++i) Pump(*link_, 1000);
  }
  link_->Deinitialise();  // drains the rest
  EXPECT_EQ(link_->TransmitQueued(), 0u);
  CloseDoorSide();
  reader.join();
  ASSERT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
}

TEST_F(SocketPairTest, OutputQueuedCountsWhatThePeerHasNotRead) {
  ASSERT_TRUE(link_->Initialise());
  EXPECT_EQ(link_->OutputQueued(), 0u);
  const std::string data = Pattern(10000, 3);
  link_->WriteBlock(data);
  for (int i = 0; i < 100 && link_->TransmitQueued() > 0; ++i) Pump(*link_, 100);
  ASSERT_EQ(link_->TransmitQueued(), 0u);
  // The link holds nothing, but the caller has read nothing yet.
  EXPECT_TRUE(link_->Status().transmit_empty);
  EXPECT_GT(link_->OutputQueued(), 0u);
  EXPECT_EQ(ReadMaster(peer_fd(), data.size()), data);
  EXPECT_EQ(link_->OutputQueued(), 0u);
}

// A program handed the socket writes behind what the kernel holds, so only
// the door's own queue must go before it starts.
TEST_F(SocketPairTest, OnlyTheDoorsOwnQueueIsAheadOfAProgram) {
  ASSERT_TRUE(link_->Initialise());
  link_->WriteBlock("Hit enter to start Download...");  // less than a block: still the door's
  ASSERT_GT(link_->TransmitQueued(), 0u);
  EXPECT_EQ(link_->OutputAheadOfProgram(), link_->TransmitQueued());
  for (int i = 0; i < 100 && link_->TransmitQueued() > 0; ++i) Pump(*link_, 100);
  ASSERT_EQ(link_->TransmitQueued(), 0u);
  // Unread by the caller: still queued, but nothing a program could overtake.
  EXPECT_GT(link_->OutputQueued(), 0u);
  EXPECT_EQ(link_->OutputAheadOfProgram(), 0u);
  EXPECT_EQ(ReadMaster(peer_fd(), 30), "Hit enter to start Download...");
}

TEST_F(SocketPairTest, HandOverMakesTheLineBlockingUntilInitialise) {
  ASSERT_TRUE(link_->Initialise());
  EXPECT_NE(fcntl(door_fd(), F_GETFL) & O_NONBLOCK, 0);
  link_->HandOver();
  EXPECT_EQ(fcntl(door_fd(), F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(link_->Initialise());
  EXPECT_NE(fcntl(door_fd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SocketPairTest, LineDroppedTakesNoByteFromTheLine) {
  ASSERT_TRUE(link_->Initialise());
  WriteAllBlocking(peer_fd(), "for the program");
  EXPECT_FALSE(link_->LineDropped());
  ClosePeer();
  EXPECT_TRUE(link_->LineDropped());
  // Nothing was read: the bytes are all still there.
  char buf[64];
  EXPECT_EQ(recv(door_fd(), buf, sizeof buf, MSG_PEEK), 15);
}

TEST_F(SocketPairTest, EveryByteValuePassesBothWays) {
  ASSERT_TRUE(link_->Initialise());
  const std::string all = AllBytes();
  WriteAllBlocking(peer_fd(), all);
  EXPECT_EQ(ReadFromLink(*link_, all.size()), all);
  EXPECT_EQ(link_->ReadByte(), -1);

  link_->WriteBlock(all);
  link_->Deinitialise();
  shutdown(door_fd(), SHUT_WR);
  EXPECT_EQ(ReadAll(peer_fd()), all);
}

TEST_F(SocketPairTest, SmallOutputWaitsForPollThenGoesOut) {
  ASSERT_TRUE(link_->Initialise());
  link_->WriteBlock("hello");
  EXPECT_TRUE(link_->Status().transmit_empty);  // less than a block queued
  EXPECT_EQ(link_->TransmitQueued(), 5u);
  EXPECT_TRUE(link_->WantedEvents() & POLLOUT);
  Pump(*link_, 1000);
  EXPECT_EQ(link_->TransmitQueued(), 0u);
  EXPECT_FALSE(link_->WantedEvents() & POLLOUT);
  char buf[16];
  EXPECT_EQ(read(peer_fd(), buf, sizeof buf), 5);
}

TEST_F(SocketPairTest, PeerCloseIsCarrierLossForGood) {
  ASSERT_TRUE(link_->Initialise());
  WriteAllBlocking(peer_fd(), "bye");
  ClosePeer();
  // What the caller sent before hanging up is still delivered.
  EXPECT_EQ(ReadFromLink(*link_, 3), "bye");
  for (int i = 0; i < 50 && link_->Status().carrier; ++i) Pump(*link_, 100);
  EXPECT_FALSE(link_->Status().carrier);
  EXPECT_EQ(link_->Descriptor(), -1);  // nothing left to poll
  // Writing to the dead line neither raises SIGPIPE nor queues anything.
  link_->WriteBlock(std::string(10000, 'x'));
  EXPECT_EQ(link_->TransmitQueued(), 0u);
  EXPECT_TRUE(link_->Status().transmit_empty);
  EXPECT_FALSE(link_->Status().carrier);
}

TEST_F(SocketPairTest, WriteToClosedPeerIsCarrierLossWithoutSignal) {
  ASSERT_TRUE(link_->Initialise());
  ClosePeer();
  link_->WriteBlock(std::string(FdLink::kBlock * 2, 'x'));  // written at once: EPIPE
  EXPECT_FALSE(link_->Status().carrier);
}

TEST_F(SocketPairTest, LoweringDtrHangsUpTheSocket) {
  ASSERT_TRUE(link_->Initialise());
  link_->SetDtr(false);
  char c;
  EXPECT_EQ(read(peer_fd(), &c, 1), 0);  // the caller's side sees end of file
  for (int i = 0; i < 50 && link_->Status().carrier; ++i) Pump(*link_, 100);
  EXPECT_FALSE(link_->Status().carrier);
  link_->SetDtr(true);  // cannot come back; must not crash
  EXPECT_FALSE(link_->Status().carrier);
}

TEST_F(SocketPairTest, InputFloodIsCappedAndDoesNotHang) {
  ASSERT_TRUE(link_->Initialise());
  const std::string flood = Pattern(1 << 20, 3);
  const std::string out = Pattern(1 << 20, 11);
  std::string echoed;
  std::thread flooder([&] { WriteAllBlocking(peer_fd(), flood); });
  std::thread reader([&] { echoed = ReadAll(peer_fd()); });

  std::string got;
  size_t max_buffered = 0;
  bool saw_full_without_pollin = false;
  for (size_t at = 0; at < out.size(); at += 1000) {
    link_->WriteBlock(std::string_view(out).substr(at, std::min<size_t>(1000, out.size() - at)));
    for (int i = 0; i < 1000 && !link_->Status().transmit_empty; ++i) Pump(*link_, 1000);
    Pump(*link_, 0);
    max_buffered = std::max(max_buffered, link_->ReceiveBuffered());
    if (link_->ReceiveBuffered() == FdLink::kReceiveCap && !(link_->WantedEvents() & POLLIN)) {
      saw_full_without_pollin = true;
    }
    // The door takes only a few keys per piece of output.
    for (int k = 0; k < 10; ++k) {
      int b = link_->ReadByte();
      if (b < 0) break;
      got.push_back(static_cast<char>(b));
    }
  }
  link_->Deinitialise();
  shutdown(door_fd(), SHUT_WR);
  reader.join();
  // Now take the rest of the flood.
  ASSERT_TRUE(link_->Initialise());
  std::string rest = ReadFromLink(*link_, flood.size() - got.size());
  flooder.join();
  got += rest;
  max_buffered = std::max(max_buffered, link_->ReceiveBuffered());

  EXPECT_LE(max_buffered, FdLink::kReceiveCap);
  EXPECT_TRUE(saw_full_without_pollin);
  ASSERT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood);  // stopping to read loses nothing
  EXPECT_TRUE(echoed == out);
}

TEST_F(SocketPairTest, KeyIsSeenWithinOneBlockOfOutputWithoutService) {
  ASSERT_TRUE(link_->Initialise());
  EXPECT_FALSE(link_->Status().data_ready);
  WriteAllBlocking(peer_fd(), "k");
  // Pieces of 12 bytes, Status() after each, never a poll: the key must show
  // up by the time a block has been written.
  bool seen = false;
  for (size_t written = 0; written <= FdLink::kBlock && !seen; written += 12) {
    link_->WriteBlock("0123456789AB");
    seen = link_->Status().data_ready;
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(link_->ReadByte(), 'k');
}

TEST_F(SocketPairTest, PurgeReceiveDropsBufferedAndPendingInput) {
  ASSERT_TRUE(link_->Initialise());
  WriteAllBlocking(peer_fd(), "abc");
  Pump(*link_, 1000);
  EXPECT_EQ(link_->ReceiveBuffered(), 3u);
  WriteAllBlocking(peer_fd(), "def");  // still in the kernel
  link_->PurgeReceive();
  EXPECT_EQ(link_->ReadByte(), -1);
  EXPECT_TRUE(link_->Status().carrier);
  WriteAllBlocking(peer_fd(), "z");
  EXPECT_EQ(ReadFromLink(*link_, 1), "z");
}

TEST_F(SocketPairTest, PurgeTransmitDropsQueuedOutput) {
  ASSERT_TRUE(link_->Initialise());
  link_->WriteBlock("dropped");
  link_->PurgeTransmit();
  EXPECT_EQ(link_->TransmitQueued(), 0u);
  link_->WriteBlock("kept");
  link_->Deinitialise();
  shutdown(door_fd(), SHUT_WR);
  EXPECT_EQ(ReadAll(peer_fd()), "kept");
}

TEST_F(SocketPairTest, DescriptorFlagsAreRestoredAndReopenWorks) {
  int before = fcntl(door_fd(), F_GETFL);
  ASSERT_FALSE(before & O_NONBLOCK);
  ASSERT_TRUE(link_->Initialise());
  EXPECT_TRUE(fcntl(door_fd(), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(link_->CallerDescriptor(), door_fd());
  // An outside program may have cleared it; Initialise again puts it back.
  fcntl(door_fd(), F_SETFL, before);
  ASSERT_TRUE(link_->Initialise());
  EXPECT_TRUE(fcntl(door_fd(), F_GETFL) & O_NONBLOCK);
  link_->Deinitialise();
  EXPECT_EQ(fcntl(door_fd(), F_GETFL), before);
  EXPECT_NE(fcntl(door_fd(), F_GETFD), -1);  // an inherited descriptor stays open
}

TEST(FdLinkTest, InitialiseFailsOnClosedDescriptor) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(FdLink::ForDescriptor(fd)->Initialise());
}

// --- stdio on two pipes --------------------------------------------------

TEST(StdioPipesTest, OutputGoesOutWithoutPollingAndEndOfInputIsCarrierLoss) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  auto link = FdLink::ForStdio(in[0], out[1]);
  ASSERT_TRUE(link->Initialise());
  EXPECT_EQ(link->CallerDescriptor(), -1);  // no one descriptor serves both ways
  EXPECT_EQ(link->OutputDescriptor(), out[1]);
  EXPECT_FALSE(link->WantedEvents() & POLLOUT);
  link->WriteBlock("hi");
  char buf[8];
  EXPECT_EQ(read(out[0], buf, sizeof buf), 2);

  WriteAllBlocking(in[1], "q");
  close(in[1]);
  EXPECT_EQ(ReadFromLink(*link, 1), "q");
  for (int i = 0; i < 50 && link->Status().carrier; ++i) Pump(*link, 100);
  EXPECT_FALSE(link->Status().carrier);
  link->Deinitialise();
  EXPECT_FALSE(fcntl(in[0], F_GETFL) & O_NONBLOCK);
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST(StdioPipesTest, BrokenOutputPipeIsCarrierLossNotSigpipe) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  close(out[0]);
  auto link = FdLink::ForStdio(in[0], out[1]);
  ASSERT_TRUE(link->Initialise());
  link->WriteBlock("anyone there?");  // EPIPE; the default SIGPIPE would end the test
  EXPECT_FALSE(link->Status().carrier);
  link.reset();
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  close(in[0]);
  close(in[1]);
  close(out[1]);
}

// --- tcp ---------------------------------------------------------------------

int Listen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

TEST(TcpLinkTest, ConnectsExchangesAndHangsUp) {
  int port = 0;
  int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  auto link = FdLink::ForTcp("127.0.0.1", port);
  EXPECT_EQ(link->CallerDescriptor(), -1);
  ASSERT_TRUE(link->Initialise());
  int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(bbs, 0);
  ASSERT_GE(link->CallerDescriptor(), 0);
  EXPECT_TRUE(fcntl(link->CallerDescriptor(), F_GETFL) & O_NONBLOCK);

  const std::string all = AllBytes();
  WriteAllBlocking(bbs, all);
  EXPECT_EQ(ReadFromLink(*link, all.size()), all);
  link->WriteBlock(all);
  for (int i = 0; i < 50 && link->TransmitQueued() > 0; ++i) Pump(*link, 1000);
  std::string got;
  char buf[512];
  while (got.size() < all.size()) {
    ssize_t r = read(bbs, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  EXPECT_EQ(got, all);

  link->SetDtr(false);
  EXPECT_EQ(read(bbs, buf, sizeof buf), 0);
  link->Deinitialise();
  EXPECT_EQ(link->CallerDescriptor(), -1);  // the connection is closed
  close(bbs);
  close(listener);
}

TEST(TcpLinkTest, InitialiseFailsWhenNothingListens) {
  int port = 0;
  int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  close(listener);  // the port is now refused
  auto link = FdLink::ForTcp("127.0.0.1", port);
  EXPECT_FALSE(link->Initialise());
  EXPECT_EQ(link->Descriptor(), -1);
}

}  // namespace
}  // namespace qelmo
