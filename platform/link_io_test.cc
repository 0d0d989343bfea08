/*
 * Checks the byte queue against a plain string kept alongside it, and the link buffers against a
 * non-blocking pipe, where bytes queued in `io` leave at one end and come back through Fill at the
 * other. The pipe steps build on each other: it must be read empty before its write end closes, or
 * end of file would not be the next thing read.
 */
#include "platform/link_io.h"

#include <fcntl.h>
#include <unistd.h>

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
    // Just over half is taken, so the front moves on while bytes are still held: 1000 in, 501 out,
    // and 499 wait for the next 1001.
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
  // Nine of the ten reserved bytes are given back, leaving 2 + 1.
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

  // Lost carrier stays lost, so end of file needs fresh buffers.
  LinkBuffers hung;
  close(fds[1]);
  hung.Fill(fds[0], false);  // end of file
  EXPECT_FALSE(hung.carrier);
  close(fds[0]);
}

TEST(LinkBuffersTest, ReadIsDueAfterABlockWritten) {
  LinkBuffers io;
  io.last_read_ms = CoarseMilliseconds() + 1000000;  // the clock says not yet
  EXPECT_FALSE(io.ReadDue());
  // The time test still fails here, so only the byte count can make the read due.
  io.written_since_read = kLinkBlock;
  EXPECT_TRUE(io.ReadDue());
}

}  // namespace
}  // namespace qelmo
