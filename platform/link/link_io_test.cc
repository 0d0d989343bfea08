#include "platform/link/link_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "gtest/gtest.h"

namespace qelmo {
namespace {

TEST(ByteQueueTest, KeepsOrderAcrossConsumeAndCompaction) {
  ByteQueue q;
  std::string expected;
  size_t taken = 0;
  std::string got;
  // Enough traffic to pass the compaction threshold many times.
  for (int round = 0; round < 200; ++round) {
    std::string piece(1000 + round, static_cast<char>('a' + round % 26));
    q.Append(piece);
    expected += piece;
    size_t n = q.size() / 2 + 1;
    got.append(q.front(), n);
    q.Consume(n);
    taken += n;
    ASSERT_EQ(q.size(), expected.size() - taken);
  }
  got.append(q.front(), q.size());
  q.Consume(q.size() + 10);  // more than held is fine
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(got == expected);
}

TEST(ByteQueueTest, ReserveAndCommitKeepOnlyWhatWasUsed) {
  ByteQueue q;
  q.Append("ab");
  char* where = q.Reserve(10);
  where[0] = 'c';
  q.Commit(10, 1);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(std::string(q.front(), 3), "abc");
  q.Consume(3);
  q.Reserve(10);
  q.Commit(10, 0);
  EXPECT_TRUE(q.empty());
}

TEST(LinkBuffersTest, QueueFlushFillTakeAndLose) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  LinkBuffers io;
  EXPECT_FALSE(io.Queue(""));
  ASSERT_TRUE(io.Queue("hi"));
  EXPECT_EQ(io.written_since_read, 2u);
  EXPECT_TRUE(io.Flush(fds[1], WriteKind::kPipe));
  EXPECT_TRUE(io.tx.empty());
  EXPECT_FALSE(io.Flush(fds[1], WriteKind::kPipe));  // nothing left to write

  io.Fill(fds[0], true);
  EXPECT_EQ(io.written_since_read, 0u);
  EXPECT_EQ(io.TakeByte(), 'h');
  EXPECT_EQ(io.TakeByte(), 'i');
  EXPECT_EQ(io.TakeByte(), -1);
  io.Fill(fds[0], false);  // nothing there: still carrier
  EXPECT_TRUE(io.carrier);

  ASSERT_TRUE(io.Queue("x"));
  io.Lose();
  EXPECT_FALSE(io.carrier);
  EXPECT_TRUE(io.tx.empty());
  EXPECT_FALSE(io.Queue("y"));

  LinkBuffers hung;
  close(fds[1]);
  hung.Fill(fds[0], false);  // end of file
  EXPECT_FALSE(hung.carrier);
  close(fds[0]);
}

// A fill that is not once takes everything waiting, in as many reads as it
// needs; a read shorter than asked ends it (nothing more was there).
TEST(LinkBuffersTest, FillTakesEverythingWaiting) {
  for (const size_t size : {size_t{1}, kReadChunk - 1, kReadChunk, kReadChunk + 1, 3 * kReadChunk + 7}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    std::string sent;
    for (size_t i = 0; i < size; ++i) sent += static_cast<char>('a' + i % 26);
    ASSERT_EQ(write(sv[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    LinkBuffers io;
    io.Fill(sv[0], false);
    EXPECT_TRUE(io.carrier);
    ASSERT_EQ(io.rx.size(), size);
    EXPECT_TRUE(std::string(io.rx.front(), io.rx.size()) == sent) << size;
    // The receive cap still holds: only the room left is read.
    LinkBuffers full;
    full.rx.Append(std::string(kLinkReceiveCap - 1, 'x'));
    ASSERT_EQ(write(sv[1], "yz", 2), 2);
    full.Fill(sv[0], false);
    EXPECT_EQ(full.rx.size(), kLinkReceiveCap);
    close(sv[0]);
    close(sv[1]);
  }
}

TEST(LinkBuffersTest, ReadIsDueAfterABlockWritten) {
  LinkBuffers io;
  io.last_read_ms = CoarseMilliseconds() + 1000000;  // the clock says not yet
  EXPECT_FALSE(io.ReadDue());
  io.written_since_read = kLinkBlock;
  EXPECT_TRUE(io.ReadDue());
}

// Send writes from the caller's bytes while nothing is queued and queues
// what the descriptor does not take: a reader gets every byte once, in
// order, whether the queue was empty, held bytes or the socket was full.
TEST(LinkBuffersTest, SendKeepsEveryByteInOrder) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  const int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  LinkBuffers io;
  std::string sent, got;
  auto drain = [&] {
    char buffer[65536];
    ssize_t n;
    while ((n = read(sv[1], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  };
  for (int round = 0; round < 60; ++round) {
    std::string bytes(static_cast<size_t>(1 + round * 997 % 40000), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(round * 31 + i);
    sent += bytes;
    const size_t before = io.written_since_read;
    io.Send(sv[0], WriteKind::kSocket, bytes);
    EXPECT_EQ(io.written_since_read, before + bytes.size());
    if (round % 3 == 0) drain();  // otherwise the next Send finds bytes queued, or the socket full
    if (round % 3 == 1) io.Flush(sv[0], WriteKind::kSocket);
  }
  while (!io.tx.empty()) {
    drain();
    io.Flush(sv[0], WriteKind::kSocket);
  }
  drain();
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();

  close(sv[1]);  // the reader gone: carrier lost, nothing queued
  io.Send(sv[0], WriteKind::kSocket, std::string(100000, 'x'));
  EXPECT_FALSE(io.carrier);
  EXPECT_TRUE(io.tx.empty());
  close(sv[0]);
}

TEST(ReadOnceTest, KeepsEveryByteInOrderAfterWhatIsHeld) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  std::string sent;
  for (int i = 0; sent.size() < 50000; ++i) sent += static_cast<char>(i * 7 + i / 256);
  ByteQueue rx;
  rx.Append("held");
  size_t at = 0;
  while (rx.size() < 4 + sent.size()) {
    if (at < sent.size()) {
      ssize_t w = write(sv[1], sent.data() + at, std::min<size_t>(sent.size() - at, 20000));
      if (w > 0) at += static_cast<size_t>(w);
    }
    // A small room reads only part of what is there.
    ASSERT_NE(ReadOnce(sv[0], rx, rx.size() % 2 ? 5000 : 100000), IoResult::kLost);
  }
  EXPECT_EQ(ReadOnce(sv[0], rx, 100), IoResult::kWouldBlock);
  EXPECT_EQ(std::string(rx.front(), rx.size()), "held" + sent);
  close(sv[1]);
  EXPECT_EQ(ReadOnce(sv[0], rx, 100), IoResult::kLost);
  EXPECT_EQ(rx.size(), 4 + sent.size());
  close(sv[0]);
}

}  // namespace
}  // namespace qelmo
